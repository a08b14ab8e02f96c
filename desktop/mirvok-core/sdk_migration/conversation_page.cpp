/*
 * Passes a page on to the snapshot sync; even an empty page counts as given, so its
 * acknowledgement is applied.
 */
#include "mirvok-core/sdk_migration/conversation_page.hpp"

namespace mirvok::core {

expected<std::optional<ConversationList>, std::string> sync_conversation_page_to_sdk(
    cache::CacheDb& cache, std::span<const ChatMessage> messages, const ConversationPageAck& ack) {
    return sync_conversation_snapshot_to_sdk(cache, messages, &ack);
}

}  // namespace mirvok::core
