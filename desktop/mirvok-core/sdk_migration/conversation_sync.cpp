/*
 * Brings an account's conversation list from the cache into its store and answers with the list
 * read back from there. A row in the cache marks the account as current; while it stands and the
 * store file exists, a call without a page only reads. Otherwise the snapshot is written to the
 * store first, and the cache's bookkeeping is committed last, so a failure in between leaves the
 * account to be synchronised again.
 */
#include "mirvok-core/sdk_migration/conversation_sync.hpp"

#include <filesystem>
#include <system_error>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/conversation_rows.hpp"
#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/sdk_migration/cached_record.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"

namespace mirvok::core {

namespace {

// The store's list is the answer; the cache's transaction ends only once it was read.
expected<std::optional<ConversationList>, std::string> read_back_and_commit(
    SdkStore& store, cache::Transaction& transaction) {
    // Returning before the commit leaves the cache's changes uncommitted, so neither the mark nor
    // the removed dirty rows take effect if the list cannot be read.
    auto list = read_conversation_snapshot(store);
    if (!list) {
        return unexpected(std::move(list.error()));
    }
    if (auto committed = transaction.commit(); !committed) {
        return unexpected(std::move(committed.error()).take_text());
    }
    return std::optional<ConversationList>(std::move(*list));
}

// The caller's open store, or one opened on `path` into `own` for this call.
expected<SdkStore*, std::string> store_for_call(SdkStore* open_store, std::optional<SdkStore>& own,
                                                const std::string& path) {
    // A store handed in is used as it is, and `path` is then ignored.
    if (open_store != nullptr) {
        return open_store;
    }
    auto loaded = SdkStore::load(path);
    if (!loaded) {
        return unexpected(std::move(loaded.error()));
    }
    // The pointer leads into the caller's `own`, which must therefore outlive every use of it.
    return &own.emplace(std::move(*loaded));
}

}  // namespace

expected<bool, cache::Error> sdk_conversation_is_current(cache::Connection& db,
                                                         const cache::CacheDb& cache) {
    // The row's existence is the whole flag, one for each pair of server and account.
    auto statement = cache::prepare_cached(
        db, "SELECT EXISTS(SELECT 1 FROM sdk_conversation_current WHERE server=?1 AND account=?2)");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return cache::query_row(*statement, {cache.server, cache.account},
                            [](const cache::Row& row) { return row.get<bool>(0); });
}

expected<std::int64_t, cache::Error> mark_sdk_conversation_current(cache::Connection& db,
                                                                   const cache::CacheDb& cache) {
    // Marking an account that is already marked is no error, so callers need not check first.
    auto statement = cache::prepare_cached(
        db, "INSERT INTO sdk_conversation_current VALUES (?1,?2) ON CONFLICT DO NOTHING");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return statement->execute({cache.server, cache.account});
}

expected<std::optional<ConversationList>, std::string> sync_conversations_to_sdk(
    cache::CacheDb& cache, SdkStore* open_store) {
    // The result has two layers: an error, or a success that may hold no file name. The latter
    // ends the call with an absent list.
    auto store_file = account_store_file(cache);
    if (!store_file) {
        return unexpected(std::move(store_file.error()));
    }
    if (!*store_file) {
        return std::optional<ConversationList>();
    }
    {
        // This transaction only reads, and the block ends it before the snapshot function below
        // begins its own on the same connection.
        auto read = cache::Transaction::begin(cache.connection, cache::Begin::deferred);
        if (!read) {
            return unexpected(std::move(read.error()).take_text());
        }
        const auto current = sdk_conversation_is_current(cache.connection, cache);
        if (!current) {
            return unexpected(current.error().text());
        }
        if (*current) {
            // The mark alone is not enough: if the store file has gone since, control falls
            // through to the full synchronisation.
            const auto exists = store_file_exists(**store_file);
            if (!exists) {
                return unexpected(exists.error());
            }
            if (*exists) {
                std::optional<SdkStore> own;
                auto store = store_for_call(open_store, own, **store_file);
                if (!store) {
                    return unexpected(std::move(store.error()));
                }
                auto list = read_conversation_snapshot(**store);
                if (!list) {
                    return unexpected(std::move(list.error()));
                }
                return std::optional<ConversationList>(std::move(*list));
            }
        }
    }
    // No page and no acknowledgement are passed, so the snapshot function can still settle for
    // reading if the account has become current in the meantime.
    return sync_conversation_snapshot_to_sdk(cache, std::nullopt, nullptr, open_store);
}

expected<std::optional<ConversationList>, std::string> sync_conversation_snapshot_to_sdk(
    cache::CacheDb& cache, std::optional<std::span<const ChatMessage>> messages,
    const ConversationPageAck* ack, SdkStore* open_store) {
    auto store_file = account_store_file(cache);
    if (!store_file) {
        return unexpected(std::move(store_file.error()));
    }
    if (!*store_file) {
        return std::optional<ConversationList>();
    }
    // The mark and the file are checked again inside this transaction, because what a caller saw
    // earlier may no longer hold.
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()).take_text());
    }
    const auto current = sdk_conversation_is_current(cache.connection, cache);
    if (!current) {
        return unexpected(current.error().text());
    }
    // Taken before the store is opened, so it tells whether the file was there beforehand.
    const auto existed = store_file_exists(**store_file);
    if (!existed) {
        return unexpected(existed.error());
    }
    if (!*existed) {
        // A handed-over outbox lives in that file: never replace it by an empty store.
        const auto handed_over = outbox_handoff_complete(cache);
        if (!handed_over) {
            return unexpected(handed_over.error());
        }
        if (*handed_over) {
            return unexpected(std::string("已交接的 SDK 待发库缺失"));
        }
    }
    std::optional<SdkStore> own;
    auto opened = store_for_call(open_store, own, **store_file);
    if (!opened) {
        return unexpected(std::move(opened.error()));
    }
    SdkStore& store = **opened;
    // The short way needs all three: no page, a file that was already there and the mark. A page
    // with zero messages is still a page and takes the long way, otherwise its acknowledgement
    // would be lost.
    if (!messages && *existed && *current) {
        return read_back_and_commit(store, *transaction);
    }
    auto rows = cache::load_conversations(cache);
    if (!rows) {
        return unexpected(std::move(rows.error()).take_text());
    }
    std::vector<sdk_migration::SdkMessageRecord> records;
    std::vector<const ChatMessage*> projected;
    // Without a page the loop runs over an empty span, and the conversation rows go to the store
    // without message records.
    for (const ChatMessage& message : messages.value_or(std::span<const ChatMessage>())) {
        auto record = cache_message_to_sdk_record(cache, message.conversation, message.id);
        if (!record) {
            return unexpected(std::move(record.error()));
        }
        // `projected` lists just the messages that gave a record; one that was skipped, for
        // instance because it is hidden, keeps its dirty entry. The pointers refer to the caller's
        // messages, which live through the call.
        if (*record) {
            records.push_back(std::move(**record));
            projected.push_back(&message);
        }
    }
    // The store is written before the cache commits. If a later step fails, the store may already
    // hold the snapshot while the account is still unmarked, and the next call applies it again;
    // the reverse order could mark an account whose store never got the data.
    if (auto applied = apply_conversation_snapshot(store, *rows, records, cache.account, ack);
        !applied) {
        return unexpected(std::move(applied.error()));
    }
    // Each entry is removed by conversation and id, and only now that the store has taken the
    // record.
    for (const ChatMessage* message : projected) {
        if (auto removed = sdk_migration::delete_history_dirty_rows(
                cache.connection, cache, message->conversation,
                std::span<const std::string>(&message->id, 1));
            !removed) {
            return unexpected(std::move(removed.error()));
        }
    }
    if (auto marked = mark_sdk_conversation_current(cache.connection, cache); !marked) {
        return unexpected(std::move(marked.error()).take_text());
    }
    return read_back_and_commit(store, *transaction);
}

expected<void, std::string> sync_sdk_conversations_if_present(cache::CacheDb& cache,
                                                              SdkStore* open_store) {
    auto store_file = account_store_file(cache);
    if (!store_file) {
        return unexpected(std::move(store_file.error()));
    }
    if (!*store_file) {
        return {};
    }
    // Checked first because the synchronisation below would go on to open a store even without a
    // file; here a missing file means there is nothing to do.
    const auto exists = store_file_exists(**store_file);
    if (!exists) {
        return unexpected(exists.error());
    }
    if (!*exists) {
        return {};
    }
    // Only success or failure matters to this caller, so the list is dropped. For an account that
    // is already current this call reads the store and pushes nothing.
    auto pushed = sync_conversations_to_sdk(cache, open_store);
    if (!pushed) {
        return unexpected(std::move(pushed.error()));
    }
    return {};
}

}  // namespace mirvok::core
