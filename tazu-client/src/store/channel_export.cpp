/*
 * Converts channel, member and reminder records into the exported structs and back. Going out, the
 * texts are first copied into the caller's array and the struct then points into it, so the struct
 * is valid only while that array lives and is not assigned again. Coming in, the texts are copied
 * into strings, so the resulting record keeps no pointer into the caller's memory.
 */
#include "store/channel_export.hpp"

namespace qv::im::store {
namespace {

std::string text_or_empty(const char* text) {
    // Building a std::string from a null pointer is undefined, so null is tested first; afterwards
    // a null and an empty text can no longer be told apart.
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

tazu_channel to_tazu_channel(const ChannelRecord& record, ChannelTexts& texts) {
    // This order fixes the indexes used below. The assignment replaces all four buffers, so a
    // struct filled earlier from the same array must no longer be read.
    texts = {record.channel_id, record.name, record.avatar, record.extra_json};
    return tazu_channel{
        .channel_id = texts[0].c_str(),
        .channel_type = record.channel_type,
        .name = texts[1].c_str(),
        .avatar = texts[2].c_str(),
        .mute = static_cast<uint8_t>(record.mute ? 1 : 0),
        .extra_json = texts[3].c_str(),
    };
}

ChannelRecord to_channel_record(const tazu_channel& channel) {
    // Values are matched to fields by position, so this list has to follow the declaration order
    // of ChannelRecord.
    return ChannelRecord{
        text_or_empty(channel.channel_id), channel.channel_type, text_or_empty(channel.name),
        text_or_empty(channel.avatar),     channel.mute != 0,    text_or_empty(channel.extra_json)};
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
    return MemberRecord{text_or_empty(member.channel_id), member.channel_type,
                        text_or_empty(member.uid),        text_or_empty(member.name),
                        text_or_empty(member.avatar),     member.role,
                        text_or_empty(member.extra_json)};
}

tazu_reminder to_tazu_reminder(const ReminderRecord& record, ReminderTexts& texts) {
    // Only four of the nine fields are texts and need a buffer; the numbers and the flag are
    // copied into the struct itself.
    texts = {record.channel_id, record.uid, record.text, record.data_json};
    return tazu_reminder{
        .reminder_id = record.reminder_id,
        .channel_id = texts[0].c_str(),
        .channel_type = record.channel_type,
        .reminder_type = record.reminder_type,
        .message_seq = record.message_seq,
        .uid = texts[1].c_str(),
        .text = texts[2].c_str(),
        .done = static_cast<uint8_t>(record.done ? 1 : 0),
        .data_json = texts[3].c_str(),
    };
}

ReminderRecord to_reminder_record(const tazu_reminder& reminder) {
    return ReminderRecord{reminder.reminder_id,
                          text_or_empty(reminder.channel_id),
                          reminder.channel_type,
                          reminder.reminder_type,
                          reminder.message_seq,
                          text_or_empty(reminder.uid),
                          text_or_empty(reminder.text),
                          reminder.done != 0,
                          text_or_empty(reminder.data_json)};
}

}  // namespace qv::im::store
