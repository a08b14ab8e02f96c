// The in-memory row of a conversation, shared by message ingest and the conversation table.
// The content is clear text; sealing happens in SQL. `unread_floor` (the larger of the stored
// unread marks) is filled when a row is read and ignored when one is written.
// Unread counts always lie in 0..kMaxUnread: counts are clamped into that range when written and
// read, and increments saturate, so a large count never wraps to 0 or to a negative value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace qv::im::store {

inline constexpr std::int32_t kMaxUnread = std::numeric_limits<std::int32_t>::max();

constexpr std::int32_t clamp_unread(std::int64_t count) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, kMaxUnread));
}

constexpr std::int32_t increment_unread(std::int32_t count) {
    return clamp_unread(std::int64_t{count} + 1);
}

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
