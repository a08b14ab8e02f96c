/*
 * Copies a conversation record into the exported struct and back; outgoing texts point into the
 * caller's array, which must outlive the struct and stay unchanged while it is read.
 */
#include "store/conversation_export.hpp"

namespace qv::im::store {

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
    // Starts from a default record, so a field the exported struct lacks, such as the unread
    // floor, keeps its default.
    ConversationRecord record;
    // Assigning a null pointer to a std::string is undefined, hence the test before each text.
    record.channel_id = conversation.channel_id == nullptr ? "" : conversation.channel_id;
    record.channel_type = conversation.channel_type;
    record.unread = conversation.unread;
    record.last_client_msg_no =
        conversation.last_client_msg_no == nullptr ? "" : conversation.last_client_msg_no;
    record.last_message_seq = conversation.last_message_seq;
    record.last_timestamp = conversation.last_timestamp;
    record.last_content_json =
        conversation.last_content_json == nullptr ? "" : conversation.last_content_json;
    return record;
}

}  // namespace qv::im::store
