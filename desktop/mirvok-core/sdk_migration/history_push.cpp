/*
 * Carries clears, deletions and messages from the cache into the account store and removes the
 * `sdk_history_dirty` rows they settle. Each push works inside a write transaction on the cache:
 * it reads the current state, calls the store, deletes the rows and commits, in that order. The
 * store's own changes aren't covered by that transaction, so a failure after the store call leaves
 * the rows pending and the same data is sent again. The clear, delete and flush pushes open the
 * store by path for one call, while `push_message_batch` works on a store its caller keeps open.
 */
#include "mirvok-core/sdk_migration/history_push.hpp"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <vector>

#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/row_readers.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-core/sdk_migration/cached_record.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"

namespace mirvok::core::sdk_migration {

namespace {

// The largest clear boundary that is passed on; the pushes below refuse a greater one instead of
// cutting it to 32 bits.
constexpr std::uint64_t kMaxSeq = std::numeric_limits<std::uint32_t>::max();

// The pending ids of one conversation in flush order, at most 256.
const std::string kFlushSelection =
    "SELECT d.id FROM sdk_history_dirty AS d WHERE d.server=?1 AND d.account=?2"
    " AND d.channel=?3 AND d.kind=?4 ORDER BY CASE WHEN d.id='' THEN 0"
    " WHEN EXISTS (SELECT 1 FROM message_delete_v1 AS x WHERE x.server=d.server"
    " AND x.account=d.account AND x.channel=d.channel AND x.kind=d.kind AND x.id=d.id) THEN 1"
    " WHEN d.id IN (SELECT id" +
    std::string(cache::kHistoryPageTail) +
    ") THEN 2 ELSE 3 END,"
    " d.id LIMIT 256";

// The common start and the transaction frame: `write` runs with the store path between
// "BEGIN IMMEDIATE" and "COMMIT"; any failure rolls back. Nothing runs without a store file.
template <class Write>
expected<void, std::string> in_push_transaction(cache::CacheDb& cache, Write&& write) {
    auto path = existing_store_path(cache);
    if (!path) {
        return unexpected(std::move(path.error()));
    }
    // Success without any work: the pending rows stay, and no write lock was taken.
    if (!*path) {
        return {};
    }
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(cache::sqlite_error_text(std::move(transaction.error())));
    }
    // Returning without the commit lets the transaction's destructor undo the cache changes.
    if (auto written = write(**path); !written) {
        return written;
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(cache::sqlite_error_text(std::move(committed.error())));
    }
    return {};
}

// The ids that are positive numbers and recorded as deleted, as numbers and as texts.
expected<void, std::string> deleted_ids(cache::CacheDb& cache, const ConversationKey& conversation,
                                        std::span<const std::string> ids,
                                        std::vector<std::int64_t>& numbers,
                                        std::vector<std::string>& texts) {
    // The two output lists grow together, so entry i of both is the same message: the store takes
    // numbers, while the pending rows are keyed by text. From "", "abc" and "42", with 42 recorded
    // as deleted, come 42 and "42".
    for (const std::string& id : ids) {
        const auto number = payload::positive_message_id(id);
        if (!number) {
            continue;
        }
        const auto deleted = cache::is_message_deleted(cache, conversation, id);
        if (!deleted) {
            return unexpected(deleted.error().text());
        }
        if (*deleted) {
            numbers.push_back(*number);
            texts.push_back(id);
        }
    }
    return {};
}

// `in_push_transaction` fails with a text, but the clear and delete pushes return a
// `cache::Error`; this wraps the one in the other.
expected<void, cache::Error> boxed(expected<void, std::string> result) {
    if (!result) {
        return unexpected(cache::box_io_error_for_sql(std::move(result.error())));
    }
    return {};
}

}  // namespace

// A bound of 0 clears nothing and succeeds at once. A bound above `kMaxSeq` is refused before the
// store path is looked up or a transaction begun.
expected<void, cache::Error> push_history_clear(cache::CacheDb& cache,
                                                const ConversationKey& conversation,
                                                std::uint64_t through_seq) {
    if (through_seq == 0) {
        return {};
    }
    if (through_seq > kMaxSeq) {
        return unexpected(cache::box_io_error_for_sql(std::string(kClearOutOfRangeText)));
    }
    return boxed(
        in_push_transaction(cache, [&](const std::string& path) -> expected<void, std::string> {
            auto store = SdkStore::load(path);
            if (!store) {
                return unexpected(std::move(store.error()));
            }
            // Read inside the transaction, so a clear recorded meanwhile by another connection is
            // seen. A missing clear row is an error here, while the flush takes it as no boundary.
            auto stored = cleared_through_seq_opt(cache.connection, cache.server, cache.account,
                                                  conversation.channel_id, conversation.kind);
            if (!stored) {
                return unexpected(cache::sqlite_error_text(std::move(stored.error())));
            }
            if (*stored > kMaxSeq) {
                return unexpected(cache::sqlite_error_text(
                    cache::Error::integer_out_of_range(static_cast<std::int64_t>(*stored), 0)));
            }
            // The higher of the two bounds is sent, so a late call can't name an older boundary
            // than the cache holds: with 500 stored and 300 asked for, 500 goes out.
            if (auto replayed =
                    store->replay_history(store->api().tazu_store_replay_history, conversation,
                                          std::max(*stored, through_seq), {}, {});
                !replayed) {
                return replayed;
            }
            // The clear's pending row has an empty id. It is a named variable because the span
            // only points at it and needs it alive during the call.
            const std::string clear_row;
            return delete_history_dirty_rows(cache.connection, cache, conversation,
                                             std::span<const std::string>(&clear_row, 1));
        }));
}

// Sends just those ids the cache records as deleted. The others are passed over without an error
// and keep their pending rows.
expected<void, cache::Error> push_message_delete(cache::CacheDb& cache,
                                                 const ConversationKey& conversation,
                                                 std::span<const std::string> ids) {
    return boxed(
        in_push_transaction(cache, [&](const std::string& path) -> expected<void, std::string> {
            auto store = SdkStore::load(path);
            if (!store) {
                return unexpected(std::move(store.error()));
            }
            std::vector<std::int64_t> hidden;
            std::vector<std::string> hidden_texts;
            if (auto found = deleted_ids(cache, conversation, ids, hidden, hidden_texts); !found) {
                return found;
            }
            // An empty list here means that no given id is both numeric and deleted, so the store
            // is left alone.
            if (hidden.empty()) {
                return {};
            }
            // Boundary 0 means that no clear goes along with the deletions.
            if (auto replayed = store->replay_history(store->api().tazu_store_replay_history,
                                                      conversation, 0, hidden, {});
                !replayed) {
                return replayed;
            }
            return delete_history_dirty_rows(cache.connection, cache, conversation, hidden_texts);
        }));
}

// `before_seq` sets which page's rows go first; it doesn't limit the flush to that page. The clear
// leads, then deletions, then the page's messages, then the rest. With 300 rows pending, 256 are
// taken and 44 wait for a later flush.
expected<void, std::string> flush_channel_history(cache::CacheDb& cache,
                                                  const ConversationKey& conversation,
                                                  std::uint64_t before_seq) {
    if (before_seq > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return unexpected(std::string(kOutOfRangeText));
    }
    return in_push_transaction(cache, [&](const std::string& path) -> expected<void, std::string> {
        auto statement = cache::prepare_cached(cache.connection, kFlushSelection);
        if (!statement) {
            return unexpected(cache::sqlite_error_text(std::move(statement.error())));
        }
        auto ids =
            text_column(*statement, {cache.server, cache.account, conversation.channel_id,
                                     conversation.kind, cache::history_page_bound(before_seq)});
        if (!ids) {
            return unexpected(cache::sqlite_error_text(std::move(ids.error())));
        }
        // Ends before the store is opened, so a flush with nothing pending costs one query.
        if (ids->empty()) {
            return {};
        }
        auto store = SdkStore::load(path);
        if (!store) {
            return unexpected(std::move(store.error()));
        }
        std::uint64_t boundary = 0;
        // The selection sorts the empty id before all others, so looking at the first entry is
        // enough to know whether a clear is pending.
        if (ids->front().empty()) {
            // A clear entry whose clear row is gone pushes no boundary.
            auto stored = cleared_through_seq_opt(cache.connection, cache.server, cache.account,
                                                  conversation.channel_id, conversation.kind);
            if (!stored && stored.error().kind() != cache::ErrorKind::no_rows) {
                return unexpected(cache::sqlite_error_text(std::move(stored.error())));
            }
            boundary = stored ? *stored : 0;
            if (boundary > kMaxSeq) {
                return unexpected(std::string(kClearOutOfRangeText));
            }
        }
        std::vector<std::int64_t> hidden;
        std::vector<std::string> hidden_texts;
        if (auto found = deleted_ids(cache, conversation, *ids, hidden, hidden_texts); !found) {
            return found;
        }
        std::vector<SdkMessageRecord> records;
        // An id that yields no record adds nothing to the list, and the loop goes on; only a
        // failed conversion ends the flush.
        for (const std::string& id : *ids) {
            auto record = cache_message_to_sdk_record(cache, conversation, id);
            if (!record) {
                return unexpected(std::move(record.error()));
            }
            if (*record) {
                records.push_back(std::move(**record));
            }
        }
        // Boundary, hidden ids and messages go in a single call, built from one state of the
        // cache.
        if (auto replayed = store->replay_history(store->api().tazu_store_replay_history,
                                                  conversation, boundary, hidden, records);
            !replayed) {
            return replayed;
        }
        // Removes the row of each selected id, also of those that gave no record. A row beyond the
        // limit isn't in the list and stays.
        return delete_history_dirty_rows(cache.connection, cache, conversation, *ids);
    });
}

// The pairs may belong to different conversations. The whole batch is one transaction, so a single
// failed conversion leaves all of its rows pending.
expected<void, std::string> push_message_batch(cache::CacheDb& cache, SdkStore& store,
                                               std::span<const MessagePair> pairs) {
    if (pairs.empty()) {
        return {};
    }
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(cache::sqlite_error_text(std::move(transaction.error())));
    }
    std::vector<SdkMessageRecord> records;
    // Points into the caller's span, which isn't changed during the call, and keeps note of the
    // pairs that really gave a record.
    std::vector<const MessagePair*> converted;
    for (const MessagePair& pair : pairs) {
        auto record = cache_message_to_sdk_record(cache, pair.first, pair.second);
        if (!record) {
            return unexpected(std::move(record.error()));
        }
        if (*record) {
            records.push_back(std::move(**record));
            converted.push_back(&pair);
        }
    }
    // The store takes the count as a signed 32-bit number; this check makes the cast below exact.
    if (records.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return unexpected(std::string(kOutOfRangeText));
    }
    // The views are taken once `records` has stopped growing, and `records` outlives the store
    // call that reads them.
    std::vector<tazu_message> views;
    views.reserve(records.size());
    for (const SdkMessageRecord& record : records) {
        views.push_back(record.view());
    }
    const tazu_err result = store.api().tazu_store_project_confirmed(
        store.handle(), views.data(), static_cast<std::int32_t>(views.size()));
    if (result != TAZU_OK) {
        return unexpected(fmt::format("SDK 历史迁移失败 ({})", static_cast<int>(result)));
    }
    // Rows go one at a time because each pair names its own conversation. A pair without a record
    // wasn't sent, so its row is kept.
    for (const MessagePair* pair : converted) {
        if (auto removed =
                delete_history_dirty_rows(cache.connection, cache, pair->first,
                                          std::span<const std::string>(&pair->second, 1));
            !removed) {
            return removed;
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(cache::sqlite_error_text(std::move(committed.error())));
    }
    return {};
}

}  // namespace mirvok::core::sdk_migration
