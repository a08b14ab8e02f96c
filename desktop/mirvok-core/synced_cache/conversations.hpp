// The cached conversation list of `conversation_v1` as the program shows it: the list, the
// disbanded groups, the single-row writers that keep the store's snapshot in step and the
// group-status baseline. The plain row reads and the writes of an incoming message are in
// cache/conversation_rows.hpp, which the store's mirror uses too.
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

#include "mirvok-core/cache/conversation_rows.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

expected<std::vector<ConversationSummary>, Error> load_conversation_list(CacheDb& cache);
expected<std::unordered_set<ConversationKey>, Error> list_disbanded_groups(CacheDb& cache);

expected<void, Error> delete_conversation(CacheDb& cache, const ConversationKey& conversation);
expected<void, Error> mark_group_disbanded(CacheDb& cache, const ConversationKey& group);
expected<void, Error> set_conversation_title(CacheDb& cache, const ConversationKey& conversation,
                                             std::string_view title);
// Stores an edited or revoked message; its text becomes the preview when it is the preview
// message. All or nothing up to the commit.
expected<void, Error> set_conversation_preview(CacheDb& cache, ChatMessage& message);
expected<void, Error> mark_group_status_baseline(CacheDb& cache);

}  // namespace mirvok::core::cache
