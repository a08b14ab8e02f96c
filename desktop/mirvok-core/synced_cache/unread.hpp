// Unread counts: the server's cursors per conversation in `unread_snapshot_v1` and the counts
// derived from them and from the stored messages.
//
// The count of cursors (L, R) is L − R when L ≥ R, plus the distinct sequences of others'
// visible stored messages above max(L, R), saturating. A server snapshot is applied only when
// it advances a cursor or equals the stored pair; cursors never move backwards. The account of
// the `CacheDb` is the user's own id, whose messages never count.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/synced_cache/conversation_snapshot.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/unread_snapshot.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

// (last_seq, read_to); (0, 0) without a row.
expected<std::pair<std::uint64_t, std::uint64_t>, Error> load_unread_snapshot(
    Connection& db, const CacheDb& cache, const ConversationKey& conversation);
// Inside the caller's transaction; gives the conversation rows changed (0 or 1).
expected<std::int64_t, Error> store_unread_snapshot(Connection& db, const CacheDb& cache,
                                                    const ConversationKey& conversation,
                                                    const UnreadSnapshot& snapshot);
expected<UnreadSnapshot, Error> count_unread(Connection& db, const CacheDb& cache,
                                             const ConversationKey& conversation,
                                             std::uint64_t last_seq, std::uint64_t read_to);
// With an open store the store counts; none when the snapshot was stale.
expected<std::optional<std::uint64_t>, Error> apply_unread_snapshot(
    CacheDb& cache, SdkStore* store, const ConversationKey& conversation,
    const UnreadSnapshot& snapshot);
// Gives the unread count to show.
expected<std::uint64_t, Error> apply_read_position(CacheDb& cache,
                                                   const ConversationKey& conversation,
                                                   std::uint64_t unread, std::uint32_t read_seq);

struct ReadPositionApplied {
    std::uint64_t unread = 0;       // to show
    std::int64_t changed_rows = 0;  // for the caller's store sync
    SnapshotGuard guard;            // read before the write, for sync_read_position
};
// apply_read_position up to its commit, leaving the store sync of the changed rows to the
// caller, who may sync once after several positions (sync_sdk_after_write) or after this one.
expected<ReadPositionApplied, Error> apply_read_position_unsynced(
    CacheDb& cache, const ConversationKey& conversation, std::uint64_t unread,
    std::uint32_t read_seq);
// The store sync of one applied position, the only write since its own: the position changed
// the conversation's unread count alone, so a current snapshot takes that one entry's count;
// otherwise the list is pushed. Through the caller's open store of the account when given.
expected<void, Error> sync_read_position(CacheDb& cache, const ConversationKey& conversation,
                                         const ReadPositionApplied& applied,
                                         SdkStore* open_store = nullptr);
expected<void, Error> set_unread(CacheDb& cache, const ConversationKey& conversation,
                                 std::uint64_t unread);
// Inside the caller's transaction: +1 for a new message of someone else above the bound.
expected<std::int64_t, Error> increment_unread(Connection& db, const CacheDb& cache,
                                               const ConversationKey& conversation,
                                               std::uint64_t seq);

}  // namespace mirvok::core::cache
