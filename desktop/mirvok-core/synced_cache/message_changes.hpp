// Changes of cached messages after they were stored: edits and recalls, local deletes and history
// clears, and the overlay of those changes on messages fetched from the server.
//
// Each change is one cache transaction; the conversation's preview follows a changed message only
// when it is the preview message. After the commit the change is mirrored into the account's store
// and the store's conversation snapshot is brought in line; a failed mirror is returned (it wins
// over a failed snapshot sync) while the cache change stays committed and its `sdk_history_dirty`
// entry waits for a later push. A failure before the commit leaves the cache as it was. Deletes
// and clears are for good: a deleted id or a cleared sequence is never stored or shown again, and
// a clear cursor only grows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

// An edit applies to text messages (type 1) only; a recall to any stored message, which keeps its
// id, sequence, sender and time. Unstored ids change nothing.
expected<void, Error> edit_or_revoke_message(CacheDb& cache, const ConversationKey& conversation,
                                             std::span<const MessageExtraChange> changes);

// The messages that are not hidden, in their order, with local edits and recalls folded in.
expected<std::vector<ChatMessage>, Error> overlay_local_edits(CacheDb& cache,
                                                              std::vector<ChatMessage> messages);

// Records every non-empty id as deleted (also ids that are not stored) and removes its row.
expected<void, Error> delete_message(CacheDb& cache, const ConversationKey& conversation,
                                     std::span<const std::string> ids);

// `nothing_to_apply`: the stored cursor already covered the value; the rows at or below it are
// deleted, the preview refreshed and the store told all the same.
enum class ClearOutcome { applied, nothing_to_apply };
expected<ClearOutcome, Error> clear_history_through(CacheDb& cache,
                                                    const ConversationKey& conversation,
                                                    std::uint64_t through_seq);

struct HistoryClearRow {
    ConversationKey conversation;
    std::uint64_t through_seq = 0;  // stored values below 1 read as 0
    bool operator==(const HistoryClearRow&) const = default;
};
// Every clear cursor of the cache's server and account, in the database's order.
expected<std::vector<HistoryClearRow>, Error> list_history_clears(CacheDb& cache);

}  // namespace mirvok::core::cache
