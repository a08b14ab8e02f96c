#include "records.hpp"

#include "c_arguments.hpp"

namespace qv::im::store {
namespace {

std::string owned(const char* text) {
    return std::string(text_or_empty(text));
}

std::uint8_t flag(bool value) {
    return value ? 1 : 0;
}

}  // namespace

MessageRecord to_message_record(const tazu_message& message) {
    MessageRecord record;
    record.channel_id = owned(message.channel_id);
    record.channel_type = message.channel_type;
    record.client_msg_no = owned(message.client_msg_no);
    record.message_id = message.message_id;
    record.message_seq = message.message_seq;
    record.from_uid = owned(message.from_uid);
    record.content_type = message.content_type;
    record.content_json = owned(message.content_json);
    record.timestamp = message.timestamp;
    record.status = message.status;
    return record;
}

MessageRecord to_history_record(const tazu_message& message) {
    MessageRecord record = to_message_record(message);
    record.status = 1;
    record.revoked = message.revoked != 0;
    record.revoker = owned(message.revoker);
    record.edited = message.edited != 0;
    record.content_edited = owned(message.content_edited);
    record.deleted = message.deleted != 0;
    record.readed = message.readed != 0;
    record.readed_count = message.readed_count;
    return record;
}

tazu_message to_tazu_message(const MessageRecord& record, MessageTexts& texts) {
    texts = {record.channel_id,   record.client_msg_no, record.from_uid,
             record.content_json, record.revoker,       record.content_edited};
    return tazu_message{
        .channel_id = texts[0].c_str(),
        .channel_type = record.channel_type,
        .client_msg_no = texts[1].c_str(),
        .message_id = record.message_id,
        .message_seq = record.message_seq,
        .from_uid = texts[2].c_str(),
        .content_type = record.content_type,
        .content_json = texts[3].c_str(),
        .timestamp = record.timestamp,
        .status = record.status,
        .revoked = flag(record.revoked),
        .revoker = texts[4].c_str(),
        .edited = flag(record.edited),
        .content_edited = texts[5].c_str(),
        .deleted = flag(record.deleted),
        .readed = flag(record.readed),
        .readed_count = record.readed_count,
    };
}

tazu_conversation to_tazu_conversation(const ConversationRecord& record, ConversationTexts& texts) {
    texts = {record.channel_id, record.last_client_msg_no, record.last_content_json};
    return tazu_conversation{
        .channel_id = texts[0].c_str(),
        .channel_type = record.channel_type,
        .unread = record.unread,
        .last_client_msg_no = texts[1].c_str(),
        .last_message_seq = record.last_message_seq,
        .last_timestamp = record.last_timestamp,
        .last_content_json = texts[2].c_str(),
    };
}

ConversationRecord to_conversation_record(const tazu_conversation& conversation) {
    ConversationRecord record;
    record.channel_id = owned(conversation.channel_id);
    record.channel_type = conversation.channel_type;
    record.unread = conversation.unread;
    record.last_client_msg_no = owned(conversation.last_client_msg_no);
    record.last_message_seq = conversation.last_message_seq;
    record.last_timestamp = conversation.last_timestamp;
    record.last_content_json = owned(conversation.last_content_json);
    return record;
}

tazu_channel to_tazu_channel(const ChannelRecord& record, ChannelTexts& texts) {
    texts = {record.channel_id, record.name, record.avatar, record.extra_json};
    return tazu_channel{
        .channel_id = texts[0].c_str(),
        .channel_type = record.channel_type,
        .name = texts[1].c_str(),
        .avatar = texts[2].c_str(),
        .mute = flag(record.mute),
        .extra_json = texts[3].c_str(),
    };
}

ChannelRecord to_channel_record(const tazu_channel& channel) {
    return ChannelRecord{owned(channel.channel_id), channel.channel_type,
                         owned(channel.name),       owned(channel.avatar),
                         channel.mute != 0,         owned(channel.extra_json)};
}

tazu_member to_tazu_member(const MemberRecord& record, MemberTexts& texts) {
    texts = {record.channel_id, record.uid, record.name, record.avatar, record.extra_json};
    return tazu_member{
        .channel_id = texts[0].c_str(),
        .channel_type = record.channel_type,
        .uid = texts[1].c_str(),
        .name = texts[2].c_str(),
        .avatar = texts[3].c_str(),
        .role = record.role,
        .extra_json = texts[4].c_str(),
    };
}

MemberRecord to_member_record(const tazu_member& member) {
    return MemberRecord{owned(member.channel_id), member.channel_type,  owned(member.uid),
                        owned(member.name),       owned(member.avatar), member.role,
                        owned(member.extra_json)};
}

tazu_reminder to_tazu_reminder(const ReminderRecord& record, ReminderTexts& texts) {
    texts = {record.channel_id, record.uid, record.text, record.data_json};
    return tazu_reminder{
        .reminder_id = record.reminder_id,
        .channel_id = texts[0].c_str(),
        .channel_type = record.channel_type,
        .reminder_type = record.reminder_type,
        .message_seq = record.message_seq,
        .uid = texts[1].c_str(),
        .text = texts[2].c_str(),
        .done = flag(record.done),
        .data_json = texts[3].c_str(),
    };
}

ReminderRecord to_reminder_record(const tazu_reminder& reminder) {
    return ReminderRecord{
        reminder.reminder_id,   owned(reminder.channel_id), reminder.channel_type,
        reminder.reminder_type, reminder.message_seq,       owned(reminder.uid),
        owned(reminder.text),   reminder.done != 0,         owned(reminder.data_json)};
}

tazu_reaction to_tazu_reaction(const ReactionRecord& record) {
    return tazu_reaction{
        .message_id = record.message_id,
        .channel_id = record.channel_id.c_str(),
        .channel_type = record.channel_type,
        .uid = record.uid.c_str(),
        .emoji = record.emoji.c_str(),
        .timestamp = record.timestamp,
        .deleted = flag(record.deleted),
    };
}

}  // namespace qv::im::store
