// The cached conversation list of `conversation_v1`: its readers and single-row writers, the
// disbanded groups and the group-status baseline.
//
// Titles and previews are stored protected; the writers that move a preview to a stored message
// copy that message's body BLOB as it is. A disbanded group never shows in a list and gets no
// row from an incoming message. `load_conversation_list` shows the store's snapshot (brought in
// line first) when there is one and falls back to the cache's own rows, silently, when the store
// side fails. Writes on a cache with a file go through the guarded writes of
// conversation_snapshot.hpp; an in-memory cache runs the plain statements.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/records.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/expected.hpp"

namespace mirvok::core::cache {

// The eight columns `conversation_summary_from_row` reads, in its order.
inline constexpr std::string_view kConversationColumns =
    "channel,kind,title,preview,unread,pinned,muted,last_activity_at";

expected<std::vector<ConversationSummary>, Error> load_conversation_list(CacheDb& cache);
// In position order, disbanded groups left out.
expected<std::vector<ConversationSummary>, Error> load_conversations(CacheDb& cache);
expected<ConversationSummary, Error> conversation_summary_from_row(const Row& row);
expected<std::unordered_set<ConversationKey>, Error> list_disbanded_groups(CacheDb& cache);

expected<void, Error> delete_conversation(CacheDb& cache, const ConversationKey& conversation);
expected<void, Error> mark_group_disbanded(CacheDb& cache, const ConversationKey& group);
expected<void, Error> set_conversation_title(CacheDb& cache, const ConversationKey& conversation,
                                             std::string_view title);
// Stores an edited or revoked message; its text becomes the preview when it is the preview
// message. All or nothing up to the commit.
expected<void, Error> set_conversation_preview(CacheDb& cache, ChatMessage& message);
// Inside the caller's transaction: the row of a stored message's conversation when missing.
expected<void, Error> create_conversation_from_message(Connection& db, const CacheDb& cache,
                                                       const ChatMessage& message);
// Inside the caller's transaction: the preview moves to a newer stored message.
expected<void, Error> move_preview_to_message(Connection& db, const CacheDb& cache,
                                              const ChatMessage& message);
expected<void, Error> mark_group_status_baseline(CacheDb& cache);

}  // namespace mirvok::core::cache
