// The records of the conversation list: a row of the list, a composer draft and a history
// cleared through a sequence number.
// Fields keep the order of the service's records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mirvok/chat_message.hpp"

namespace mirvok::core {

// One row of the conversation list.
struct ConversationSummary {
    std::optional<std::int64_t> last_activity_at;  // seconds
    ConversationKey key;
    std::string title;
    std::string preview;
    std::uint64_t unread = 0;
    bool pinned = false;
    bool muted = false;
    bool operator==(const ConversationSummary&) const = default;
};

// Drops every row whose conversation is in `keys`, keeping the others' order.
void remove_conversations_in_set(std::vector<ConversationSummary>& rows,
                                 const std::unordered_set<ConversationKey>& keys);

// A conversation's composer draft.
struct ConversationDraft {
    ConversationKey conversation;
    std::string text;
    bool operator==(const ConversationDraft&) const = default;
};

// A conversation's history cleared through a sequence number.
struct HistoryClear {
    ConversationKey conversation;
    std::uint64_t cleared_through = 0;
    bool operator==(const HistoryClear&) const = default;
};

}  // namespace mirvok::core
