#include "mirvok-core/records.hpp"

#include <ostream>

namespace mirvok::core {

void PrintTo(const ImEndpoint&, std::ostream* os) { *os << "ImEndpoint"; }

void PrintTo(const RedPacketSendRequest&, std::ostream* os) { *os << "RedPacketSendRequest"; }

}  // namespace mirvok::core

#include <algorithm>

namespace mirvok::core {

void remove_conversations_in_set(std::vector<ConversationSummary>& list,
                                 const std::unordered_set<ConversationKey>& keys) {
    if (keys.empty()) {
        return;
    }
    std::erase_if(list, [&keys](const ConversationSummary& entry) {
        return keys.contains(entry.key);
    });
}

}  // namespace mirvok::core
