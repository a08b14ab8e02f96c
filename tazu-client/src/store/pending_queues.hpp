// The two queues of what the user did locally and the service has not yet accepted: the
// composer draft of a conversation (`pending_conversation_drafts`, protected) and the position up
// to which a conversation was read (`pending_unread_clears`). One entry per conversation.
//
// Put stages a value: a draft replaces the staged one (also with an older or empty text), a
// clear keeps the larger position. Confirm removes an entry only when it still holds what the
// caller sent: the very same draft bytes, or a position not above the confirmed one; so a value
// staged after the caller listed the queue survives. Confirming what is not queued succeeds.
// Each write is one statement; false when it did not run to completion (a protection failure
// included). Listings are ordered by channel_id, then channel_type; nothing on failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/channel_key.hpp"

namespace qv::im::store {

class Database;

namespace pending {

enum class Write { put, confirm };

struct Draft {
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::string text;  // any bytes, NULs included
};

struct UnreadClear {
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::uint32_t read_through = 0;
};

bool write_draft(Database& database, Write write, ChannelKey channel, std::string_view draft);
bool write_unread_clear(Database& database, Write write, ChannelKey channel,
                        std::uint32_t read_through);

std::optional<std::vector<Draft>> drafts(Database& database);
std::optional<std::vector<UnreadClear>> unread_clears(Database& database);

}  // namespace pending
}  // namespace qv::im::store
