// The in-memory row of a conversation, shared by message ingest and the conversation table.
// The content is clear text; sealing happens in SQL. `unread_floor` (the larger of the stored
// unread marks) is filled when a row is read and ignored when one is written.
#pragma once

#include <cstdint>
#include <string>

namespace qv::im::store {

struct ConversationRecord {
    std::string channel_id;
    std::uint8_t channel_type = 1;
    std::int32_t unread = 0;
    std::string last_client_msg_no;
    std::uint32_t last_message_seq = 0;
    std::int64_t last_timestamp = 0;
    std::string last_content_json;
    std::uint32_t unread_floor = 0;
};

}  // namespace qv::im::store
