/*
 * Changes one conversation's cached rows and then brings the SDK store's snapshot back in line
 * with them. The three guarded writers differ in their statement table and share `guarded_write`,
 * which commits the cache change first and touches the store afterwards. A `SnapshotGuard` links
 * the two transactions: it is read before the rows change and compared again once the write lock
 * is held a second time. Patching a single entry is the short way; when it reports `not_done` the
 * whole list is pushed, while an error ends the call without that push.
 */
#include "mirvok-core/synced_cache/conversation_snapshot.hpp"

#include <fmt/format.h>

#include <optional>
#include <span>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/conversation_sync.hpp"
#include "mirvok-core/text_boundary.hpp"

namespace mirvok::core::cache {

namespace {

// One statement of a guarded write and how many of (server, account, channel, kind, value) it
// binds.
struct WriteStatement {
    std::string_view sql;
    // Must equal the highest placeholder in `sql`, because the bound values are cut to a prefix of
    // this length. With 3, neither kind nor value is bound, so such a statement has to spell out
    // its kind itself.
    std::size_t parameters;
};

constexpr WriteStatement kDeleteConversationSteps[] = {
    {"DELETE FROM conversation_v1 WHERE server=?1 AND account=?2 AND channel=?3 AND kind=?4", 4},
};
// The insert counts as a change on its own: a group newly recorded here gives at least 1 even if
// it has no conversation row, and a repeat that finds neither work to do gives 0.
constexpr WriteStatement kDisbandGroup[] = {
    {"INSERT OR IGNORE INTO disbanded_group_v1 VALUES (?1,?2,?3)", 3},
    {"DELETE FROM conversation_v1 WHERE server=?1 AND account=?2 AND channel=?3 AND kind=2", 3},
};
// The `unread<>?5` test keeps an equal count from being reported as a change: writing 3 over 3
// updates 0 rows, writing 0 over 3 updates 1.
constexpr WriteStatement kSetUnreadSteps[] = {
    {"UPDATE conversation_v1 SET unread=?5 WHERE server=?1 AND account=?2 AND channel=?3 AND "
     "kind=?4 AND unread<>?5",
     5},
};

// SQLite changes this number for commits of other connections, not for those of the connection
// that asks, so the write's own commit does not disturb the later comparison.
expected<std::int64_t, Error> data_version(Connection& db) {
    // Cached: every read position reads it.
    auto statement = prepare_cached(db, "PRAGMA data_version");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return query_row(*statement, {}, [](const Row& row) { return row.get<std::int64_t>(0); });
}

// `value` has two uses: statements with five parameters bind it as ?5, and the store's entry
// receives it in the patch. For a deletion or a disbanded group no statement binds it, so it
// matters to the store alone.
expected<void, Error> guarded_write(CacheDb& cache, const ConversationKey& conversation,
                                    std::span<const WriteStatement> statements, std::int64_t value,
                                    const AfterGuardedWrite& after_write) {
    // Declared outside the block because the first transaction must be over before the patch
    // begins its own on the same connection; SQLite does not nest BEGIN.
    SnapshotGuard guard;
    std::int64_t changed = 0;
    {
        auto transaction = Transaction::begin(cache.connection);
        if (!transaction) {
            return unexpected(std::move(transaction.error()));
        }
        auto read = read_snapshot_guard(cache);
        if (!read) {
            return unexpected(std::move(read.error()));
        }
        guard = *read;
        const Value values[] = {cache.server, cache.account, conversation.channel_id,
                                conversation.kind, value};
        for (const WriteStatement& statement : statements) {
            auto done = execute(cache.connection, statement.sql,
                                std::span<const Value>(values, statement.parameters));
            if (!done) {
                return unexpected(std::move(done.error()));
            }
            changed += *done;
        }
        if (auto committed = transaction->commit(); !committed) {
            return committed;
        }
    }
    // Both conditions are needed. With a stale snapshot the call goes on even when 0 rows changed,
    // and the full push then brings the store in line.
    if (changed == 0 && guard.was_current) {
        return {};
    }
    if (after_write) {
        after_write();
    }
    auto patched = patch_sdk_conversation_snapshot(cache, conversation, value, guard.was_current,
                                                   guard.data_version);
    if (!patched) {
        return unexpected(Error::wrapped(std::move(patched.error())));
    }
    return {};
}

enum class Patch { done, not_done };

// The patch inside the second transaction; `not_done` sends the caller to the full push.
expected<Patch, std::string> patch_in_transaction(CacheDb& cache,
                                                  const ConversationKey& conversation,
                                                  std::int64_t value, std::int64_t version,
                                                  SdkStore* open_store) {
    auto transaction = Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()).take_text());
    }
    // Read under the write lock, so no other connection can commit between this check and the
    // marker. If the guard holds 7 and 7 is read again, the rows differ from the snapshot by this
    // write alone; an 8 means the store may lack someone else's rows too.
    auto seen = data_version(cache.connection);
    if (!seen) {
        return unexpected(std::move(seen.error()).take_text());
    }
    if (*seen != version) {
        return Patch::not_done;  // another connection committed since the write began
    }
    const auto name = database_file_name(cache.connection);
    if (!name) {
        return unexpected(std::string(kNoCacheDirectoryText));
    }
    const auto store_path = sdk_store_path(cache, *name);
    if (!store_path) {
        return unexpected(store_path.error());
    }
    const auto exists = store_file_exists(*store_path);
    if (!exists) {
        return unexpected(exists.error());
    }
    if (!*exists) {
        return Patch::not_done;
    }
    // Keeps a store loaded here alive until the function returns, since `open_store` then points
    // into it. A store handed in by the caller is used directly and this stays empty.
    std::optional<SdkStore> own;
    if (open_store == nullptr) {
        auto loaded = SdkStore::load(*store_path);
        if (!loaded) {
            return unexpected(std::move(loaded.error()));
        }
        open_store = &own.emplace(std::move(*loaded));
    }
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    // The store is changed before the marker is written. Were it the other way round, a failure
    // here could leave the cache claiming a match that the store never reached.
    const tazu_err result = open_store->api().tazu_store_update_conversation_snapshot(
        open_store->handle(), channel->c_str(), conversation.kind, value);
    if (result == TAZU_ERR_NOT_FOUND) {
        return Patch::not_done;
    }
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 会话快照更新失败 ({})", static_cast<int>(result)));
    }
    // The marker names no conversation; it speaks for the whole list. That is why a single entry
    // may be patched only when the rest of the snapshot was current before the write.
    if (auto marked = mark_sdk_conversation_current(cache.connection, cache); !marked) {
        return unexpected(std::move(marked.error()).take_text());
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(std::move(committed.error()).take_text());
    }
    return Patch::done;
}

}  // namespace

expected<void, Error> sync_sdk_after_write(CacheDb& cache, std::uint64_t changed_rows,
                                           SdkStore* open_store) {
    if (changed_rows == 0) {
        return {};
    }
    if (auto pushed = sync_sdk_conversations_if_present(cache, open_store); !pushed) {
        return unexpected(Error::wrapped(std::move(pushed.error())));
    }
    return {};
}

// The two reads belong in one transaction. Apart, another connection could commit after the flag
// and before the number; the later comparison would then find equal numbers and miss that commit.
expected<SnapshotGuard, Error> read_snapshot_guard(CacheDb& cache) {
    auto current = sdk_conversation_is_current(cache.connection, cache);
    if (!current) {
        return unexpected(std::move(current.error()));
    }
    auto version = data_version(cache.connection);
    if (!version) {
        return unexpected(std::move(version.error()));
    }
    return SnapshotGuard{.was_current = *current, .data_version = *version};
}

expected<void, Error> delete_conversation_guarded(CacheDb& cache,
                                                  const ConversationKey& conversation,
                                                  std::int64_t value,
                                                  const AfterGuardedWrite& after_write) {
    return guarded_write(cache, conversation, kDeleteConversationSteps, value, after_write);
}

expected<void, Error> mark_group_disbanded_guarded(CacheDb& cache, const ConversationKey& group,
                                                   std::int64_t value,
                                                   const AfterGuardedWrite& after_write) {
    return guarded_write(cache, group, kDisbandGroup, value, after_write);
}

expected<void, Error> set_unread_guarded(CacheDb& cache, const ConversationKey& conversation,
                                         std::int64_t value, const AfterGuardedWrite& after_write) {
    return guarded_write(cache, conversation, kSetUnreadSteps, value, after_write);
}

// `was_current` and `data_version` have to come from the guard of the write that changed this
// conversation. A stale snapshot skips the patch, since one new entry cannot make the others
// right. The push starts after `patch_in_transaction` has returned, so that function's transaction
// object is gone by then.
expected<void, std::string> patch_sdk_conversation_snapshot(CacheDb& cache,
                                                            const ConversationKey& conversation,
                                                            std::int64_t value, bool was_current,
                                                            std::int64_t data_version,
                                                            SdkStore* open_store) {
    if (was_current) {
        auto patched = patch_in_transaction(cache, conversation, value, data_version, open_store);
        if (!patched) {
            return unexpected(std::move(patched.error()));
        }
        if (*patched == Patch::done) {
            return {};
        }
    }
    auto pushed = sync_conversations_to_sdk(cache, open_store);
    if (!pushed) {
        return unexpected(std::move(pushed.error()));
    }
    return {};
}

}  // namespace mirvok::core::cache
