/*
 * Serves history pages to callers that hold the cache database, preferring the account store's
 * copy and falling back to the cache. The public loaders meet in `best_local_page`, which tries a
 * plain store read, the same read after a flush, a rebuild and at last the cache, moving on
 * whenever a step gives no page. A store read compares only ids and sequences, because the
 * `sdk_history_dirty` rows tell where content may differ; the rebuild compares content too and
 * removes those rows itself. The import marker has to be found before a store page is read or
 * rebuilt.
 */
#include "mirvok-core/sdk_migration/history_pages.hpp"

#include <limits>
#include <utility>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/row_readers.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"
#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/sdk_migration/history_push.hpp"
#include "mirvok-core/sdk_store_records.hpp"

namespace mirvok::core::sdk_migration {

namespace {

// The store is asked for as many messages as a cache page holds, since pages of unequal length are
// refused when the two are compared.
constexpr std::int32_t kPageLimit = static_cast<std::int32_t>(cache::kHistoryPageSize);

// A row with an empty id is the conversation's clear and touches every page of it; another row
// counts only if its id lies on the page asked for. The page tail brings its own use of the
// parameters, so callers bind server, account, channel, kind and page bound as ?1 to ?5.
const std::string kPageTouched =
    "SELECT EXISTS(SELECT 1 FROM sdk_history_dirty AS d WHERE d.server=?1 AND d.account=?2"
    " AND d.channel=?3 AND d.kind=?4 AND (d.id='' OR d.id IN (SELECT id" +
    std::string(cache::kHistoryPageTail) + ")))";
const std::string kPageIds = "SELECT id,seq" + std::string(cache::kHistoryPageTail);

// SQLite keeps integers as signed 64-bit values, so a larger bound has no counterpart among the
// stored sequences.
bool fits_signed(std::uint64_t before_seq) {
    return before_seq <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// The store's bound has 32 bits, and 0 asks for the newest page. A bound above the 32-bit range
// excludes no 32-bit sequence, so it may become 0: 4294967295 is passed as it is, while 4294967296
// turns into 0 and not into a wrapped value.
std::uint32_t store_before_seq(std::uint64_t before_seq) {
    return before_seq > std::numeric_limits<std::uint32_t>::max()
               ? 0
               : static_cast<std::uint32_t>(before_seq);
}

// Selects id and then seq, as `kPageIds` does, so that `add_page_id` can read the rows of both
// queries by column number.
const std::string kUntiedPageIds = cache::untied_history_page_query("id,seq");

using PageIds = std::vector<std::pair<std::string, std::uint64_t>>;

// Appends one (id, seq) row. A negative sequence counts as 0; cast directly, -1 would become
// 18446744073709551615 and never match a store message.
expected<void, cache::Error> add_page_id(const cache::Row& row, PageIds& ids) {
    auto id = row.get<std::string>(0);
    if (!id) {
        return unexpected(std::move(id.error()));
    }
    auto seq = row.get<std::int64_t>(1);
    if (!seq) {
        return unexpected(std::move(seq.error()));
    }
    ids.emplace_back(std::move(*id), static_cast<std::uint64_t>(std::max<std::int64_t>(*seq, 0)));
    return {};
}

// The cache page as (id, seq) pairs, newest first: by seq alone when no tie can reorder it,
// else sorted.
expected<PageIds, cache::Error> cache_page_ids(cache::CacheDb& cache,
                                               const ConversationKey& conversation,
                                               std::uint64_t before_seq) {
    // The order is that of ?1 to ?5, and both queries below share it.
    const cache::Value values[] = {cache.server, cache.account, conversation.channel_id,
                                   conversation.kind, cache::history_page_bound(before_seq)};
    PageIds ids;
    ids.reserve(cache::kHistoryPageSize);
    // A row that can't be read makes the callback return false. Its error is dropped here, because
    // the sorted query below reads the page again and reports errors itself.
    if (cache::read_untied_history_page(
            cache.connection, kUntiedPageIds, values,
            [&](const cache::Row& row) { return add_page_id(row, ids).has_value(); })) {
        return ids;
    }
    // The first attempt may have added rows before it gave up; left in place, they would stand
    // twice in the list.
    ids.clear();
    auto statement = cache::prepare_cached(cache.connection, kPageIds);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    auto walked = for_each_row(*statement, {values[0], values[1], values[2], values[3], values[4]},
                               [&](const cache::Row& row) { return add_page_id(row, ids); });
    if (!walked) {
        return unexpected(std::move(walked.error()));
    }
    return ids;
}

// Has to run in the same transaction as `cache_page_ids`. Otherwise a change written between the
// two reads could alter the page without its pending row being seen.
expected<bool, cache::Error> page_touched(cache::CacheDb& cache,
                                          const ConversationKey& conversation,
                                          std::uint64_t before_seq) {
    auto statement = cache::prepare_cached(cache.connection, kPageTouched);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return cache::query_row(*statement,
                            {cache.server, cache.account, conversation.channel_id,
                             conversation.kind, cache::history_page_bound(before_seq)},
                            [](const cache::Row& row) { return row.get<bool>(0); });
}

std::vector<std::string> ids_of(std::span<const ChatMessage> page) {
    std::vector<std::string> ids;
    ids.reserve(page.size());
    for (const ChatMessage& message : page) {
        ids.push_back(message.id);
    }
    return ids;
}

}  // namespace

// Three outcomes: a path, an empty optional when there is nothing to serve from, or an error. The
// marker is tested only once a path is known, and a failed test is an error, not a missing marker.
expected<std::optional<std::string>, std::string> imported_store_path(cache::CacheDb& cache) {
    auto path = account_store_file(cache);
    if (!path || !*path) {
        return path;
    }
    const auto imported = sdk_history_import_marker_exists(**path);
    if (!imported) {
        return unexpected(imported.error());
    }
    if (!*imported) {
        return std::optional<std::string>();
    }
    return path;
}

expected<std::optional<VisibleHistoryPage>, std::string> load_history_page_from_sdk(
    cache::CacheDb& cache, KeptAccountStore& kept, const ConversationKey& conversation,
    std::uint64_t before_seq) {
    // Checked ahead of the marker, so a bound out of range is an error even for an account whose
    // import hasn't finished.
    if (!fits_signed(before_seq)) {
        return unexpected(std::string(kOutOfRangeText));
    }
    auto path = imported_store_path(cache);
    if (!path) {
        return unexpected(std::move(path.error()));
    }
    if (!*path) {
        return std::optional<VisibleHistoryPage>();
    }
    return load_history_page_from_imported_sdk(cache, kept, conversation, before_seq);
}

// The checks run so that the store is opened last: a pending row or a failed cache read ends the
// call before `kept` is asked for it. An empty optional means the store can't stand in for the
// cache right now, which callers treat as a reason to flush, while an error means a step failed.
expected<std::optional<VisibleHistoryPage>, std::string> load_history_page_from_imported_sdk(
    cache::CacheDb& cache, KeptAccountStore& kept, const ConversationKey& conversation,
    std::uint64_t before_seq) {
    using Served = std::optional<VisibleHistoryPage>;
    // Repeated because callers may come here directly, without the check in
    // `load_history_page_from_sdk`.
    if (!fits_signed(before_seq)) {
        return unexpected(std::string(kOutOfRangeText));
    }
    // Read only: an own transaction is always rolled back; a caller's one is left to the caller.
    std::optional<cache::Transaction> read;
    // SQLite refuses a BEGIN inside an open transaction, so the caller's one is used when there is
    // one.
    if (!cache.connection.in_transaction()) {
        auto begun = cache::Transaction::begin(cache.connection, cache::Begin::deferred);
        if (!begun) {
            return unexpected(cache::sqlite_error_text(std::move(begun.error())));
        }
        // Moved to the outer optional so that it lives until the function returns; ending with
        // this block, it would leave the two reads below without a common snapshot.
        read.emplace(std::move(*begun));
    }
    const auto touched = page_touched(cache, conversation, before_seq);
    if (!touched) {
        return unexpected(touched.error().text());
    }
    if (*touched) {
        return Served();
    }
    const auto ids = cache_page_ids(cache, conversation, before_seq);
    if (!ids) {
        return unexpected(ids.error().text());
    }
    auto store = kept.account(cache);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    auto page = (*store)->visible_history((*store)->api().tazu_store_visible_history, conversation,
                                          store_before_seq(before_seq), kPageLimit,
                                          std::string_view(cache.account));
    if (!page) {
        return unexpected(std::move(page.error()));
    }
    // Tested first because the loop uses one index for both lists. If the cache page has 50 rows
    // and the store gives 49, the page isn't served.
    if (page->messages.size() != ids->size()) {
        return Served();
    }
    // Position counts as well: the same messages in another order are refused. Content isn't
    // compared here; the pending check above stands in for that.
    for (std::size_t i = 0; i < ids->size(); ++i) {
        if (page->messages[i].id != (*ids)[i].first || page->messages[i].seq != (*ids)[i].second) {
            return Served();
        }
    }
    return Served(std::move(*page));
}

expected<std::optional<VisibleHistoryPage>, std::string> load_history_page_from_sdk(
    cache::CacheDb& cache, const ConversationKey& conversation, std::uint64_t before_seq) {
    KeptAccountStore for_this_call;
    return load_history_page_from_sdk(cache, for_this_call, conversation, before_seq);
}

// Gives a page or nothing; errors from the store, the marker or the flush all become nullopt, so
// that the caller can go on to its next source.
std::optional<std::vector<ChatMessage>> read_history_page_via_sdk(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation,
    std::uint64_t before_seq) {
    // Tested before anything else because the flush asks only for a store file, not for the
    // marker. Without this, pending rows would be pushed to a store whose import is incomplete.
    const auto path = imported_store_path(cache);
    if (!path || !*path) {
        return std::nullopt;
    }
    if (auto served = load_history_page_from_sdk(cache, store, conversation, before_seq);
        served && *served) {
        return std::move((*served)->messages);
    }
    // Not served yet: the page's pending entries go to the store, then one more try.
    if (!flush_channel_history(cache, conversation, before_seq)) {
        return std::nullopt;
    }
    if (auto served = load_history_page_from_sdk(cache, store, conversation, before_seq);
        served && *served) {
        return std::move((*served)->messages);
    }
    return std::nullopt;
}

// Replays the cache page into the store and succeeds only if the store then reads back the same
// page. Unlike `read_history_page_via_sdk`, it reports why it failed.
expected<std::vector<ChatMessage>, std::string> rebuild_history_page_in_sdk(
    cache::CacheDb& cache, KeptAccountStore& kept, const ConversationKey& conversation,
    std::uint64_t before_seq) {
    // `imported_store_path` gives an empty optional for a cache without a usable file name as well
    // as for a missing marker; testing the name first keeps the two error texts apart.
    if (!cache::database_file_name(cache.connection)) {
        return unexpected(std::string("无法定位历史缓存目录"));
    }
    auto path = imported_store_path(cache);
    if (!path) {
        return unexpected(std::move(path.error()));
    }
    if (!*path) {
        return unexpected(std::string("SDK 历史基线迁移尚未完成"));
    }
    // Begun before the first read, so that no other connection can change the cached page between
    // the comparison and the removal of its pending rows. Each return before the commit rolls
    // back.
    auto transaction = cache::Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(cache::sqlite_error_text(std::move(transaction.error())));
    }
    auto opened = kept.account(cache);
    if (!opened) {
        return unexpected(std::move(opened.error()));
    }
    SdkStore* store = *opened;
    const std::uint32_t store_before = store_before_seq(before_seq);
    auto stored = read_visible_history_page(*store, conversation, store_before);
    if (!stored) {
        return unexpected(std::move(stored.error()));
    }
    const auto cached = cache::load_history_page(cache, conversation, before_seq);
    if (!cached) {
        return unexpected(cached.error().text());
    }
    // Nothing has been written at this point, so the open transaction is simply dropped, and the
    // pending rows stay as they are.
    if (history_pages_equal(*cached, *stored)) {
        return stored;
    }
    const auto boundary = cleared_through_seq(cache.connection, cache.server, cache.account,
                                              conversation.channel_id, conversation.kind);
    if (!boundary) {
        return unexpected(boundary.error().text());
    }
    // All records are built before the replay, so a message that can't be converted ends the
    // rebuild with the store unchanged.
    std::vector<SdkMessageRecord> records;
    records.reserve(cached->size());
    for (const ChatMessage& message : *cached) {
        auto record = build_sdk_message_record(message);
        if (!record) {
            return unexpected(std::move(record.error()));
        }
        records.push_back(std::move(*record));
    }
    // The empty list is that of the hidden ids: a rebuild sends the clear boundary and the page's
    // messages, while deletions reach the store through the pushes and the flush.
    if (auto replayed = store->replay_history(store->api().tazu_store_replay_history, conversation,
                                              *boundary, {}, records);
        !replayed) {
        return unexpected(std::move(replayed.error()));
    }
    // Read again because a successful replay alone doesn't show that the pages agree. Removing the
    // pending rows on that ground could hide a difference from later reads.
    stored = read_visible_history_page(*store, conversation, store_before);
    if (!stored) {
        return unexpected(std::move(stored.error()));
    }
    if (!history_pages_equal(*cached, *stored)) {
        return unexpected(std::string("SDK 历史页未完成同步"));
    }
    auto ids = ids_of(*cached);
    // The empty id names the clear's row, which may go only if a boundary was sent. With messages
    // 41 and 40 and boundary 30, the rows "41", "40" and "" are removed; with boundary 0, only the
    // first two.
    if (*boundary != 0) {
        ids.emplace_back();
    }
    if (auto removed = delete_history_dirty_rows(cache.connection, cache, conversation, ids);
        !removed) {
        return unexpected(std::move(removed.error()));
    }
    // The replay isn't part of this transaction. If the commit fails, the pending rows remain and
    // the page is sent again later.
    if (auto committed = transaction->commit(); !committed) {
        return unexpected(cache::sqlite_error_text(std::move(committed.error())));
    }
    return stored;
}

namespace {

// The best local page: the store's as it stands, after a flush, rebuilt, or else the cache's.
expected<std::vector<ChatMessage>, cache::Error> best_local_page(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation,
    std::uint64_t before_seq) {
    if (auto served = read_history_page_via_sdk(cache, store, conversation, before_seq)) {
        return std::move(*served);
    }
    // The error of a failed rebuild is dropped here, so the only error a caller can get is that of
    // the cache read below.
    if (auto rebuilt = rebuild_history_page_in_sdk(cache, store, conversation, before_seq)) {
        return std::move(*rebuilt);
    }
    return cache::load_history_page(cache, conversation, before_seq);
}

}  // namespace

expected<std::vector<ChatMessage>, cache::Error> load_latest_history_page(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation) {
    return best_local_page(cache, store, conversation, 0);
}

expected<std::vector<ChatMessage>, cache::Error> load_latest_history_page(
    cache::CacheDb& cache, const ConversationKey& conversation) {
    KeptAccountStore for_this_call;
    return load_latest_history_page(cache, for_this_call, conversation);
}

expected<std::vector<ChatMessage>, cache::Error> load_history_page_before(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation,
    std::uint64_t before_seq) {
    // Has to stop here, because `best_local_page` takes 0 as the newest page and a reader at the
    // oldest end would start over from the top.
    if (before_seq == 0) {
        return std::vector<ChatMessage>();
    }
    return best_local_page(cache, store, conversation, before_seq);
}

expected<std::vector<ChatMessage>, cache::Error> load_history_page_before(
    cache::CacheDb& cache, const ConversationKey& conversation, std::uint64_t before_seq) {
    KeptAccountStore for_this_call;
    return load_history_page_before(cache, for_this_call, conversation, before_seq);
}

// The order of the tests matters for cost: the content is built only for pairs whose plain fields
// already agree.
bool history_pages_equal(std::span<const ChatMessage> a, std::span<const ChatMessage> b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ChatMessage& x = a[i];
        const ChatMessage& y = b[i];
        if (x.id != y.id || x.seq != y.seq || x.sender != y.sender || x.sent_at != y.sent_at ||
            x.edited != y.edited ||
            payload::build_desktop_cache_content(x) != payload::build_desktop_cache_content(y)) {
            return false;
        }
    }
    return true;
}

// The rebuild uses this before and after its replay. It passes no account, since
// `history_pages_equal` doesn't look at read counts.
expected<std::vector<ChatMessage>, std::string> read_visible_history_page(
    SdkStore& store, const ConversationKey& conversation, std::uint32_t before_seq) {
    auto page = store.visible_history(store.api().tazu_store_visible_history, conversation,
                                      before_seq, kPageLimit, std::nullopt);
    if (!page) {
        return unexpected(std::move(page.error()));
    }
    return std::move(page->messages);
}

expected<bool, cache::Error> sdk_history_dirty_exists(cache::CacheDb& cache,
                                                      const ConversationKey* conversation) {
    auto statement = cache::prepare_cached(
        cache.connection,
        "SELECT EXISTS(SELECT 1 FROM sdk_history_dirty WHERE server=?1 AND account=?2"
        " AND (?3 IS NULL OR (channel=?3 AND kind=?4)))");
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    cache::Value channel;
    cache::Value kind;
    // Without a conversation ?3 stays unset, and the IS NULL branch lets every row of the account
    // match; one statement thus serves both questions.
    if (conversation != nullptr) {
        channel = cache::Value(conversation->channel_id);
        kind = cache::Value(conversation->kind);
    }
    return cache::query_row(*statement, {cache.server, cache.account, channel, kind},
                            [](const cache::Row& row) { return row.get<bool>(0); });
}

}  // namespace mirvok::core::sdk_migration
