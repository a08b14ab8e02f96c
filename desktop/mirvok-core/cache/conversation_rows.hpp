// The rows of the cached conversation list `conversation_v1` that the cache's writers and the
// store's mirror both read and write: a row read as a summary, the list in position order, and
// the two writes an incoming message makes inside the caller's transaction. None of them touches
// the account's store.
#pragma once

#include <string_view>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

// The eight columns `read_conversation_summary` reads, in its order.
inline constexpr std::string_view kConversationColumns =
    "channel,kind,title,preview,unread,pinned,muted,last_activity_at";

// In position order, disbanded groups left out.
expected<std::vector<ConversationSummary>, Error> load_conversations(CacheDb& cache);
// Reads a row into `summary`, which a list builds in place; on failure `summary` is unspecified.
expected<void, Error> read_conversation_summary(const Row& row, ConversationSummary& summary);
// Inside the caller's transaction: the row of a stored message's conversation when missing.
expected<void, Error> create_conversation_from_message(Connection& db, const CacheDb& cache,
                                                       const ChatMessage& message);
// Inside the caller's transaction: the preview moves to a newer stored message.
expected<void, Error> move_preview_to_message(Connection& db, const CacheDb& cache,
                                              const ChatMessage& message);

}  // namespace mirvok::core::cache
