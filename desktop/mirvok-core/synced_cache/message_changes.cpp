/*
 * Writes later changes into the cached rows and passes them on to the account's store. The three
 * writers share one path: begin a transaction, run a helper that returns how many conversation
 * rows its preview update changed, commit, then push the change and hand its result with that
 * count to `after_commit`. An error before the commit returns early, and the dropped transaction
 * rolls the helper's writes back. The two readers filter and patch fetched messages, or list the
 * clear cursors, without opening a transaction here.
 */
#include "mirvok-core/synced_cache/message_changes.hpp"

#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/row_readers.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/payload/collection_steps.hpp"
#include "mirvok-core/sdk_migration/edited_messages.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"
#include "mirvok-core/sdk_migration/history_push.hpp"
#include "mirvok-core/synced_cache/conversation_snapshot.hpp"

namespace mirvok::core::cache {

namespace {

// The type test means an edit of another kind of message, or of a recalled one, changes no row.
constexpr std::string_view kEdit =
    "UPDATE message_v1 SET body=?6, edited=1 WHERE server=?1 AND account=?2 AND channel=?3"
    " AND kind=?4 AND id=?5 AND content_type=1";

// Setting the type to 0 also closes the row to later edits, since `kEdit` asks for type 1.
constexpr std::string_view kRevoke =
    "UPDATE message_v1 SET body=?6, edited=0, content_type=0, attachment=NULL, detail=NULL,"
    " group_invite=NULL, bot_keyboard=NULL WHERE server=?1 AND account=?2 AND channel=?3"
    " AND kind=?4 AND id=?5";

constexpr std::string_view kPreviewText =
    "UPDATE conversation_v1 SET preview=?5 WHERE server=?1 AND account=?2 AND channel=?3"
    " AND kind=?4";

constexpr std::string_view kRecordDelete =
    "INSERT OR IGNORE INTO message_delete_v1(server,account,channel,kind,id)"
    " VALUES (?1,?2,?3,?4,?5)";

constexpr std::string_view kDeleteRow =
    "DELETE FROM message_v1 WHERE server=?1 AND account=?2 AND channel=?3 AND kind=?4 AND id=?5";

// MAX keeps the cursor from going back: a stored 50 stays 50 after a clear through 30.
constexpr std::string_view kRaiseClear =
    "INSERT INTO history_clear_v1(server,account,channel,kind,through_seq)"
    " VALUES (?1,?2,?3,?4,?5) ON CONFLICT(server,account,channel,kind)"
    " DO UPDATE SET through_seq=MAX(through_seq,excluded.through_seq)";

// Uses the requested value, not the raised cursor: a clear through 30 removes rows up to 30 even
// when the cursor stands at 50.
constexpr std::string_view kDeleteCleared =
    "DELETE FROM message_v1 WHERE server=?1 AND account=?2 AND channel=?3 AND kind=?4"
    " AND seq<=?5";

// The visibility tests as the shared filter asks for them.
struct VisibilityTests {
    CacheDb& cache;
    expected<bool, Error> is_cleared_through(const ConversationKey& key, std::uint64_t seq) {
        // The `cache::` prefix reaches the free function; the bare name would find this member
        // instead.
        return cache::is_cleared_through(cache, key, seq);
    }
    expected<bool, Error> is_message_deleted(const ConversationKey& key, std::string_view id) {
        return cache::is_message_deleted(cache, key, id);
    }
};

// After a committed change: the store mirror, then the snapshot sync, which always runs; the
// mirror's failure is the one returned.
expected<void, Error> after_commit(CacheDb& cache, expected<void, Error> mirrored,
                                   std::int64_t changed_rows) {
    // The caller has already run the mirror push when it passes `mirrored`, so the sync comes
    // second. The count covers preview updates only, not message rows.
    auto synced = sync_sdk_after_write(cache, static_cast<std::uint64_t>(changed_rows));
    if (!mirrored) {
        return mirrored;
    }
    return synced;
}

// The edit projection reports its failure as text, while the delete and clear pushes return an
// `Error` already.
expected<void, Error> boxed(expected<void, std::string> result) {
    if (!result) {
        return unexpected(box_io_error_for_sql(std::move(result.error())));
    }
    return {};
}

// The walk of `edit_or_revoke_message` inside its transaction; gives the preview rows changed.
expected<std::int64_t, Error> apply_changes(CacheDb& cache, const ConversationKey& conversation,
                                            std::span<const MessageExtraChange> changes) {
    Connection& db = cache.connection;
    // Read once for the whole walk: edits and recalls change a row's content, not which message
    // the preview shows.
    auto preview_id = current_preview_message_id(db, cache, conversation);
    if (!preview_id) {
        return unexpected(std::move(preview_id.error()));
    }
    std::int64_t preview_rows = 0;
    // Changes run in list order, so an edit after a recall of the same message has no effect,
    // while a recall after an edit wins.
    for (const MessageExtraChange& change : changes) {
        // A change without new text is a recall, and its body becomes the fixed recalled text. The
        // same protected value goes to the message and, if needed, to the preview.
        auto body =
            protect_text(change.new_text ? std::string_view(*change.new_text) : kRecalledText);
        if (!body) {
            return unexpected(std::move(body.error()));
        }
        auto statement = prepare_cached(db, change.new_text ? kEdit : kRevoke);
        if (!statement) {
            return unexpected(std::move(statement.error()));
        }
        auto changed = statement->execute({cache.server, cache.account, conversation.channel_id,
                                           conversation.kind, change.message_id, *body});
        if (!changed) {
            return unexpected(std::move(changed.error()));
        }
        // A change that matched no row must not touch the preview, even when it names the preview
        // message; otherwise an edit refused by the type test would still show in the conversation
        // list.
        if (*changed == 0 || !*preview_id || **preview_id != change.message_id) {
            continue;
        }
        auto preview = execute(
            db, kPreviewText,
            {cache.server, cache.account, conversation.channel_id, conversation.kind, *body});
        if (!preview) {
            return unexpected(std::move(preview.error()));
        }
        preview_rows += *preview;
    }
    return preview_rows;
}

// The walk of `delete_message` inside its transaction; gives the preview rows changed.
expected<std::int64_t, Error> record_deletes(CacheDb& cache, const ConversationKey& conversation,
                                             std::span<const std::string> ids) {
    Connection& db = cache.connection;
    // Read before the rows go, so the loop can tell whether the preview message is among the
    // deleted ids.
    auto preview_id = current_preview_message_id(db, cache, conversation);
    if (!preview_id) {
        return unexpected(std::move(preview_id.error()));
    }
    bool preview_deleted = false;
    auto record = prepare_cached(db, kRecordDelete);
    if (!record) {
        return unexpected(std::move(record.error()));
    }
    auto remove = prepare_cached(db, kDeleteRow);
    if (!remove) {
        return unexpected(std::move(remove.error()));
    }
    for (const std::string& id : ids) {
        // An empty id names no message and would otherwise be recorded as deleted.
        if (id.empty()) {
            continue;
        }
        preview_deleted = preview_deleted || (*preview_id && **preview_id == id);
        // Both statements take the same five values in the same order, so one array serves them.
        const Value key[] = {cache.server, cache.account, conversation.channel_id,
                             conversation.kind, id};
        if (auto recorded = record->execute(key); !recorded) {
            return unexpected(std::move(recorded.error()));
        }
        if (auto removed = remove->execute(key); !removed) {
            return unexpected(std::move(removed.error()));
        }
    }
    if (!preview_deleted) {
        return 0;
    }
    // Runs after the loop, when the new preview can no longer be picked from a deleted row.
    return refresh_conversation_preview(db, cache, conversation, false);
}

// The writes of `clear_history_through` inside its transaction; gives the preview rows changed.
expected<std::int64_t, Error> clear_rows(CacheDb& cache, const ConversationKey& conversation,
                                         std::int64_t through) {
    Connection& db = cache.connection;
    const Value key[] = {cache.server, cache.account, conversation.channel_id, conversation.kind,
                         through};
    for (std::string_view sql : {kRaiseClear, kDeleteCleared}) {
        if (auto done = execute(db, sql, key); !done) {
            return unexpected(std::move(done.error()));
        }
    }
    // Refreshed without a test, since the range delete doesn't tell whether the preview message
    // was in it.
    return refresh_conversation_preview(db, cache, conversation, true);
}

}  // namespace

expected<void, Error> edit_or_revoke_message(CacheDb& cache, const ConversationKey& conversation,
                                             std::span<const MessageExtraChange> changes) {
    auto transaction = Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    auto preview_rows = apply_changes(cache, conversation, changes);
    if (!preview_rows) {
        return unexpected(std::move(preview_rows.error()));
    }
    if (auto committed = transaction->commit(); !committed) {
        return committed;
    }
    // The change is committed by now, so an error returned from here on doesn't mean it was
    // undone.
    return after_commit(cache,
                        boxed(sdk_migration::project_edited_messages(cache, conversation, changes)),
                        *preview_rows);
}

expected<std::vector<ChatMessage>, Error> overlay_local_edits(CacheDb& cache,
                                                              std::vector<ChatMessage> messages) {
    VisibilityTests tests{cache};
    // Filtering comes first, so stored edits are merged only into messages that will be shown. The
    // merge changes `visible` in place.
    auto visible = payload::keep_visible_cached_messages(std::move(messages), tests);
    if (!visible) {
        return unexpected(std::move(visible.error()));
    }
    if (auto merged = merge_stored_edits(cache.connection, cache, *visible); !merged) {
        return unexpected(std::move(merged.error()));
    }
    return std::move(*visible);
}

expected<void, Error> delete_message(CacheDb& cache, const ConversationKey& conversation,
                                     std::span<const std::string> ids) {
    // Without ids there is no change to commit or push. A list holding only empty ids still runs
    // the whole path.
    if (ids.empty()) {
        return {};
    }
    auto transaction = Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    auto preview_rows = record_deletes(cache, conversation, ids);
    if (!preview_rows) {
        return unexpected(std::move(preview_rows.error()));
    }
    if (auto committed = transaction->commit(); !committed) {
        return committed;
    }
    return after_commit(cache, sdk_migration::push_message_delete(cache, conversation, ids),
                        *preview_rows);
}

expected<ClearOutcome, Error> clear_history_through(CacheDb& cache,
                                                    const ConversationKey& conversation,
                                                    std::uint64_t through_seq) {
    // The database's integers are signed 64-bit, so a larger value is stored as
    // 9223372036854775807.
    const std::int64_t through = clamp_to_i64(through_seq);
    // Read before the transaction: a read ahead of the first write would make the deferred
    // transaction fail outright when another connection commits in between. A cursor only
    // grows, so a cursor seen covering the value still covers it.
    auto stored = sdk_migration::cleared_through_seq_opt(
        cache.connection, cache.server, cache.account, conversation.channel_id, conversation.kind);
    // No row means no clear is on record and reads as cursor 0; other errors end the call.
    if (!stored && stored.error().kind() != ErrorKind::no_rows) {
        return unexpected(std::move(stored.error()));
    }
    const std::uint64_t covered = stored ? *stored : 0;
    // With a cursor of 50, a request for 30 gives `nothing_to_apply` and one for 80 gives
    // `applied`. Without a cursor a request for 0 is also `nothing_to_apply`.
    const ClearOutcome outcome = covered >= static_cast<std::uint64_t>(through)
                                     ? ClearOutcome::nothing_to_apply
                                     : ClearOutcome::applied;

    auto transaction = Transaction::begin(cache.connection, Begin::deferred);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    // The first statement inside is a write, so the deferred transaction doesn't start with a read
    // that could go stale.
    auto preview_rows = clear_rows(cache, conversation, through);
    if (!preview_rows) {
        return unexpected(std::move(preview_rows.error()));
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(std::move(committed.error()));
    }
    auto done = after_commit(
        cache, sdk_migration::push_history_clear(cache, conversation, through_seq), *preview_rows);
    // A failed push hides the outcome although the clear is committed. Calling again then gives
    // `nothing_to_apply` but still repeats the push.
    if (!done) {
        return unexpected(std::move(done.error()));
    }
    return outcome;
}

expected<std::vector<HistoryClearRow>, Error> list_history_clears(CacheDb& cache) {
    auto statement = prepare(cache.connection,
                             "SELECT channel, kind, through_seq FROM history_clear_v1 WHERE "
                             "server=?1 AND account=?2");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    std::vector<HistoryClearRow> clears;
    auto walked = sdk_migration::for_each_row(
        *statement, {cache.server, cache.account}, [&](const Row& row) -> expected<void, Error> {
            auto clear = sdk_migration::conversation_row<std::int64_t>(row);
            if (!clear) {
                return unexpected(std::move(clear.error()));
            }
            const std::int64_t through = clear->second;
            // Cast unchecked, a stored -1 would turn into 18446744073709551615, a cursor that
            // covers the whole history.
            clears.push_back(
                {std::move(clear->first), through < 1 ? 0 : static_cast<std::uint64_t>(through)});
            return {};
        });
    if (!walked) {
        return unexpected(std::move(walked.error()));
    }
    return clears;
}

}  // namespace mirvok::core::cache
