/*
 * Filters a conversation list in place by a set of keys, and prints two secret-bearing records to
 * test output by name alone, without reading their fields.
 */
#include "mirvok-core/records.hpp"

#include <ostream>

namespace mirvok::core {

void remove_conversations_in_set(std::vector<ConversationSummary>& rows,
                                 const std::unordered_set<ConversationKey>& keys) {
    std::erase_if(rows, [&](const ConversationSummary& r) { return keys.contains(r.key); });
}

void PrintTo(const ImEndpoint&, std::ostream* os) {
    *os << "ImEndpoint";
}

void PrintTo(const RedPacketSendRequest&, std::ostream* os) {
    *os << "RedPacketSendRequest";
}

}  // namespace mirvok::core
