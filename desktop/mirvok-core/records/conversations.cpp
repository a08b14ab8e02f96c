/*
 * Filters the conversation list in place with one hash lookup per row; an empty key set leaves it
 * unchanged.
 */
#include "mirvok-core/records/conversations.hpp"

namespace mirvok::core {

void remove_conversations_in_set(std::vector<ConversationSummary>& rows,
                                 const std::unordered_set<ConversationKey>& keys) {
    std::erase_if(rows, [&](const ConversationSummary& r) { return keys.contains(r.key); });
}

}  // namespace mirvok::core
