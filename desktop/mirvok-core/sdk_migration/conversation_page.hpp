// A server conversation-sync page applied to the account's store with its acknowledgement.
//
// The cache's conversation list, the records of the page's latest messages, each entry's sync
// version and the staged acknowledgement go to the store in one store transaction, inside an
// IMMEDIATE transaction of the cache. Only once the store took the page and the snapshot was read
// back are the messages' `sdk_history_dirty` entries removed and the account marked current; a
// failure rolls the cache back, so the account stays not current and keeps its entries. Without
// a usable cache file name nothing is touched and the answer is absent.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_migration/conversation_sync.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

expected<std::optional<ConversationList>, std::string> sync_conversation_page_to_sdk(
    cache::CacheDb& cache, std::span<const ChatMessage> messages, const ConversationPageAck& ack);

}  // namespace mirvok::core
