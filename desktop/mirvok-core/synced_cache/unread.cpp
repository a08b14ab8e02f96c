/*
 * Keeps three numbers per conversation in step: the count in `conversation_v1` and two cursors,
 * last sequence and read position, in `unread_snapshot_v1`. A count is the server's share between
 * the cursors plus the stored messages of others beyond both. Reports are applied under the write
 * lock, where the stored cursors are read first so that an older one can't move them back. The
 * account's store is brought in line after the commit, or takes the change inside the transaction
 * when `apply_unread_snapshot` is given an open one.
 */
#include "mirvok-core/synced_cache/unread.hpp"

#include <algorithm>
#include <limits>

#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/conversation_sync.hpp"
#include "mirvok-core/synced_cache/conversation_snapshot.hpp"

namespace mirvok::core::cache {

namespace {

// The last test makes writing the same value change no row. Callers see 0 and can skip the store,
// and the row's trigger doesn't run.
constexpr std::string_view kSetUnread =
    "UPDATE conversation_v1 SET unread=?5 WHERE server=?1 AND account=?2 AND channel=?3 AND "
    "kind=?4 AND unread<>?5";

// Counts sequences, not rows, so two rows with one sequence add 1. The account's own messages,
// cleared ones and locally deleted ones are left out.
constexpr std::string_view kCountOthers =
    "SELECT COUNT(DISTINCT m.seq) FROM message_v1 AS m WHERE m.server=?1 AND m.account=?2"
    " AND m.channel=?3 AND m.kind=?4 AND m.seq>?5 AND m.sender<>m.account"
    " AND NOT EXISTS (SELECT 1 FROM history_clear_v1 AS h WHERE h.server=m.server"
    " AND h.account=m.account AND h.channel=m.channel AND h.kind=m.kind AND h.through_seq>=m.seq)"
    " AND NOT EXISTS (SELECT 1 FROM message_delete_v1 AS d WHERE d.server=m.server"
    " AND d.account=m.account AND d.channel=m.channel AND d.kind=m.kind AND d.id=m.id)";

// The message counts only when its sequence lies beyond a baseline: the greater of the two
// cursors, without a snapshot row the preview message's sequence, else 0. With cursors 40 and 45,
// sequence 44 changes nothing and 46 adds one. Without a snapshot row the caller has to increment
// before the preview moves to the new message; afterwards the sequence would be compared with
// itself. At the largest signed 64-bit value the count stays put.
constexpr std::string_view kIncrement =
    "UPDATE conversation_v1 SET unread=unread+1 WHERE server=?1 AND account=?2 AND channel=?3"
    " AND kind=?4 AND unread<9223372036854775807 AND ?5>COALESCE("
    "(SELECT MAX(s.last_seq,s.read_to) FROM unread_snapshot_v1 AS s WHERE s.server=?1"
    " AND s.account=?2 AND s.channel=?3 AND s.kind=?4),"
    "(SELECT m.seq FROM message_v1 AS m WHERE m.server=?1 AND m.account=?2 AND m.channel=?3"
    " AND m.kind=?4 AND m.id=conversation_v1.preview_message_id), 0)";

std::uint64_t non_negative(std::int64_t value) {
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The row's unread count, or none without a row.
expected<std::optional<std::uint64_t>, Error> stored_unread(Connection& db, const CacheDb& cache,
                                                            const ConversationKey& conversation) {
    auto statement = prepare_cached(db,
                                    "SELECT unread FROM conversation_v1 WHERE server=?1 AND "
                                    "account=?2 AND channel=?3 AND kind=?4");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    auto unread = query_row(
        *statement, {cache.server, cache.account, conversation.channel_id, conversation.kind},
        [](const Row& row) { return row.get<std::int64_t>(0); });
    if (!unread) {
        if (unread.error().kind() == ErrorKind::no_rows) {
            return std::optional<std::uint64_t>();
        }
        return unexpected(std::move(unread.error()));
    }
    return std::optional<std::uint64_t>(non_negative(*unread));
}

// The write lock taken and the stored cursors (last_seq, read_to) read under it.
struct LockedCursors {
    Transaction transaction;
    std::pair<std::uint64_t, std::uint64_t> cursors;
};

expected<LockedCursors, Error> lock_cursors(CacheDb& cache, const ConversationKey& conversation) {
    auto transaction = Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    // Reading the cursors before taking the lock would let another writer raise them between this
    // read and the caller's write.
    auto cursors = load_unread_snapshot(cache.connection, cache, conversation);
    if (!cursors) {
        return unexpected(std::move(cursors.error()));
    }
    return LockedCursors{std::move(*transaction), *cursors};
}

}  // namespace

expected<std::pair<std::uint64_t, std::uint64_t>, Error> load_unread_snapshot(
    Connection& db, const CacheDb& cache, const ConversationKey& conversation) {
    auto statement = prepare_cached(db,
                                    "SELECT last_seq,read_to FROM unread_snapshot_v1 WHERE "
                                    "server=?1 AND account=?2 AND channel=?3 AND kind=?4");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    auto cursors = query_row(
        *statement, {cache.server, cache.account, conversation.channel_id, conversation.kind},
        [](const Row& row) -> expected<Pair, Error> {
            auto last = row.get<std::int64_t>(0);
            if (!last) {
                return unexpected(std::move(last.error()));
            }
            auto read = row.get<std::int64_t>(1);
            if (!read) {
                return unexpected(std::move(read.error()));
            }
            return Pair{non_negative(*last), non_negative(*read)};
        });
    // No snapshot row reads as both cursors at 0, so the first report is compared like a later
    // one.
    if (!cursors && cursors.error().kind() == ErrorKind::no_rows) {
        return Pair{0, 0};
    }
    return cursors;
}

// Has to run inside the caller's transaction, so that cursors and count change together. It
// overwrites the cursors without comparing, so keeping them from going back is the caller's part.
// The result counts the conversation row only: it is 0 when the row is missing or already holds
// this count, even though the cursors were stored.
expected<std::int64_t, Error> store_unread_snapshot(Connection& db, const CacheDb& cache,
                                                    const ConversationKey& conversation,
                                                    const UnreadSnapshot& snapshot) {
    // Cached: the real-time loop stores one for each read position.
    auto upsert = prepare_cached(db,
                                 "INSERT INTO unread_snapshot_v1 VALUES (?1,?2,?3,?4,?5,?6) ON "
                                 "CONFLICT(server,account,channel,kind) DO UPDATE SET "
                                 "last_seq=excluded.last_seq, read_to=excluded.read_to");
    if (!upsert) {
        return unexpected(std::move(upsert.error()));
    }
    auto stored =
        upsert->execute({cache.server, cache.account, conversation.channel_id, conversation.kind,
                         clamp_to_i64(snapshot.last_seq), clamp_to_i64(snapshot.read_to)});
    if (!stored) {
        return unexpected(std::move(stored.error()));
    }
    auto set = prepare_cached(db, kSetUnread);
    if (!set) {
        return unexpected(std::move(set.error()));
    }
    return set->execute({cache.server, cache.account, conversation.channel_id, conversation.kind,
                         clamp_to_i64(snapshot.unread)});
}

// With last sequence 40 and read position 35, and others' messages stored at 41, 42 and 43, the
// count is 5 + 3 = 8. The cursors are handed back as given.
expected<UnreadSnapshot, Error> count_unread(Connection& db, const CacheDb& cache,
                                             const ConversationKey& conversation,
                                             std::uint64_t last_seq, std::uint64_t read_to) {
    auto statement = prepare_cached(db, kCountOthers);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    // Starting at the greater cursor keeps sequences up to `last_seq` from being counted twice,
    // here and in the server's share.
    auto counted = query_row(*statement,
                             {cache.server, cache.account, conversation.channel_id,
                              conversation.kind, clamp_to_i64(std::max(last_seq, read_to))},
                             [](const Row& row) { return row.get<std::int64_t>(0); });
    if (!counted) {
        return unexpected(std::move(counted.error()));
    }
    // A read position can be ahead of the last sequence; the unsigned difference would then wrap.
    const std::uint64_t server_share = last_seq >= read_to ? last_seq - read_to : 0;
    return UnreadSnapshot{.unread = saturating_add(non_negative(*counted), server_share),
                          .last_seq = last_seq,
                          .read_to = read_to};
}

// The snapshot's own `unread` isn't read; the count is made anew from the merged cursors. An empty
// result means the snapshot was stale and nothing was written.
expected<std::optional<std::uint64_t>, Error> apply_unread_snapshot(
    CacheDb& cache, SdkStore* store, const ConversationKey& conversation,
    const UnreadSnapshot& snapshot) {
    bool was_current = false;
    std::int64_t changed = 0;
    UnreadSnapshot stored;
    {
        auto locked = lock_cursors(cache, conversation);
        if (!locked) {
            return unexpected(std::move(locked.error()));
        }
        const auto [l0, r0] = locked->cursors;
        // One cursor ahead is enough. Against stored cursors 40 and 35, a snapshot of 42 and 30 is
        // taken and merged to 42 and 35, while 40 and 30 is stale. An equal one is recounted,
        // since the stored messages may have changed.
        const bool advances = l0 < snapshot.last_seq || r0 < snapshot.read_to;
        const bool same = l0 == snapshot.last_seq && r0 == snapshot.read_to;
        if (!advances && !same) {
            return std::optional<std::uint64_t>();  // stale; the guard rolls back
        }
        const std::uint64_t last = std::max(l0, snapshot.last_seq);
        const std::uint64_t read = std::max(r0, snapshot.read_to);
        if (store != nullptr) {
            // Read before the row is written, because the write clears the marker.
            auto current = sdk_conversation_is_current(cache.connection, cache);
            if (!current) {
                return unexpected(std::move(current.error()));
            }
            was_current = *current;
            auto counted = store->apply_unread_snapshot(conversation, cache.account, last, read);
            if (!counted) {
                return unexpected(Error::wrapped(std::move(counted.error())));
            }
            stored = {.unread = counted->unread,
                      .last_seq = counted->unread_last_seq,
                      .read_to = counted->unread_read_to};
        } else {
            auto counted = count_unread(cache.connection, cache, conversation, last, read);
            if (!counted) {
                return unexpected(std::move(counted.error()));
            }
            stored = *counted;
        }
        auto rows = store_unread_snapshot(cache.connection, cache, conversation, stored);
        if (!rows) {
            return unexpected(std::move(rows.error()));
        }
        changed = *rows;
        // The row's trigger cleared the marker, but the store applied the same change.
        if (changed != 0 && was_current) {
            if (auto marked = mark_sdk_conversation_current(cache.connection, cache); !marked) {
                return unexpected(std::move(marked.error()));
            }
        }
        if (auto committed = locked->transaction.commit(); !committed) {
            return unexpected(std::move(committed.error()));
        }
    }
    // A store that was current and took the change above needs no sync. Otherwise, also when no
    // store was given, the general sync runs.
    if (!was_current) {
        if (auto synced = sync_sdk_after_write(cache, static_cast<std::uint64_t>(changed));
            !synced) {
            return unexpected(std::move(synced.error()));
        }
    }
    return std::optional<std::uint64_t>(stored.unread);
}

// First half of applying a read position: it commits the cache and leaves the store to
// `sync_read_position`, which needs the returned guard and row count.
expected<ReadPositionApplied, Error> apply_read_position_unsynced(
    CacheDb& cache, const ConversationKey& conversation, std::uint64_t unread,
    std::uint32_t read_seq) {
    // Without a read position the cursors are not compared and the count is set as given. Zero
    // changed rows tells `sync_read_position` that nothing is left to do.
    if (read_seq == 0) {
        // The guarded write syncs the store itself.
        if (auto set = set_unread(cache, conversation, unread); !set) {
            return unexpected(std::move(set.error()));
        }
        return ReadPositionApplied{.unread = unread, .changed_rows = 0, .guard = {}};
    }
    auto locked = lock_cursors(cache, conversation);
    if (!locked) {
        return unexpected(std::move(locked.error()));
    }
    const auto [last_seq, read_to] = locked->cursors;
    // With a stored position of 50, a report of 45 only reads back the stored count, or returns
    // the given one when there is no conversation row. An equal position goes on and recounts.
    if (read_to > read_seq) {
        // A later read position is known already: nothing is written.
        auto current = stored_unread(cache.connection, cache, conversation);
        if (!current) {
            return unexpected(std::move(current.error()));
        }
        return ReadPositionApplied{
            .unread = current->value_or(unread), .changed_rows = 0, .guard = {}};
    }
    // Taken before the write, since changing the row clears the marker that tells whether the
    // store is current.
    auto guard = read_snapshot_guard(cache);
    if (!guard) {
        return unexpected(std::move(guard.error()));
    }
    // Passing `read_seq` for both cursors makes the server's share 0, leaving only others' stored
    // messages after it.
    auto recount = count_unread(cache.connection, cache, conversation, read_seq, read_seq);
    if (!recount) {
        return unexpected(std::move(recount.error()));
    }
    // The larger count wins: with three stored messages, a given 2 shows 3 and a given 5 shows 5.
    const std::uint64_t shown = std::max(unread, recount->unread);
    auto rows = store_unread_snapshot(cache.connection, cache, conversation,
                                      {.unread = shown, .last_seq = last_seq, .read_to = read_seq});
    if (!rows) {
        return unexpected(std::move(rows.error()));
    }
    if (auto committed = locked->transaction.commit(); !committed) {
        return unexpected(std::move(committed.error()));
    }
    return ReadPositionApplied{.unread = shown, .changed_rows = *rows, .guard = *guard};
}

expected<void, Error> sync_read_position(CacheDb& cache, const ConversationKey& conversation,
                                         const ReadPositionApplied& applied, SdkStore* open_store) {
    // The count can stay the same while the read position moved; the store isn't touched then.
    if (applied.changed_rows == 0) {
        return {};
    }
    // A database without a file name takes the general sync. With a file, the patch gets the
    // guard, so it knows whether the store was current before this write.
    if (!database_file_name(cache.connection)) {
        return sync_sdk_after_write(cache, static_cast<std::uint64_t>(applied.changed_rows),
                                    open_store);
    }
    if (auto patched = patch_sdk_conversation_snapshot(
            cache, conversation, clamp_to_i64(applied.unread), applied.guard.was_current,
            applied.guard.data_version, open_store);
        !patched) {
        return unexpected(Error::wrapped(std::move(patched.error())));
    }
    return {};
}

expected<std::uint64_t, Error> apply_read_position(CacheDb& cache,
                                                   const ConversationKey& conversation,
                                                   std::uint64_t unread, std::uint32_t read_seq) {
    auto applied = apply_read_position_unsynced(cache, conversation, unread, read_seq);
    if (!applied) {
        return unexpected(std::move(applied.error()));
    }
    // A failure here comes after the commit, so the cache keeps the new count although an error is
    // returned.
    if (auto synced = sync_read_position(cache, conversation, *applied); !synced) {
        return unexpected(std::move(synced.error()));
    }
    return applied->unread;
}

expected<void, Error> set_unread(CacheDb& cache, const ConversationKey& conversation,
                                 std::uint64_t unread) {
    const std::int64_t value = clamp_to_i64(unread);
    if (database_file_name(cache.connection)) {
        return set_unread_guarded(cache, conversation, value);
    }
    auto done =
        execute(cache.connection, kSetUnread,
                {cache.server, cache.account, conversation.channel_id, conversation.kind, value});
    if (!done) {
        return unexpected(std::move(done.error()));
    }
    return {};
}

// Gives 1 when the count was raised and 0 when the conversation has no row, the sequence is
// covered or the count is at its limit.
expected<std::int64_t, Error> increment_unread(Connection& db, const CacheDb& cache,
                                               const ConversationKey& conversation,
                                               std::uint64_t seq) {
    auto statement = prepare_cached(db, kIncrement);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return statement->execute({cache.server, cache.account, conversation.channel_id,
                               conversation.kind, clamp_to_i64(seq)});
}

}  // namespace mirvok::core::cache
