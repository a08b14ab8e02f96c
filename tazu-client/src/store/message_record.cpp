#include "store/message_record.hpp"

namespace qv::im::store {
namespace {

std::string text_or_empty(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

MessageRecord to_message_record(const tazu_message& message) {
    MessageRecord record;
    record.channel_id = text_or_empty(message.channel_id);
    record.channel_type = message.channel_type;
    record.client_msg_no = text_or_empty(message.client_msg_no);
    record.message_id = message.message_id;
    record.message_seq = message.message_seq;
    record.from_uid = text_or_empty(message.from_uid);
    record.content_type = message.content_type;
    record.content_json = text_or_empty(message.content_json);
    record.timestamp = message.timestamp;
    record.status = message.status;
    return record;
}

MessageRecord to_history_record(const tazu_message& message) {
    MessageRecord record = to_message_record(message);
    record.status = 1;
    record.revoked = message.revoked != 0;
    record.revoker = text_or_empty(message.revoker);
    record.edited = message.edited != 0;
    record.content_edited = text_or_empty(message.content_edited);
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
        .revoked = static_cast<std::uint8_t>(record.revoked ? 1 : 0),
        .revoker = texts[4].c_str(),
        .edited = static_cast<std::uint8_t>(record.edited ? 1 : 0),
        .content_edited = texts[5].c_str(),
        .deleted = static_cast<std::uint8_t>(record.deleted ? 1 : 0),
        .readed = static_cast<std::uint8_t>(record.readed ? 1 : 0),
        .readed_count = record.readed_count,
    };
}

}  // namespace qv::im::store
