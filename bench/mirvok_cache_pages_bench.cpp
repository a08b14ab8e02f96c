// History pages and the conversation list of the cache against raw SQLite, measured in the same
// run.
//   build/default/bin/mirvok-cache-pages-bench
// - Pages: cache::load_history_page of a 100,000-message conversation in a cache of 500,000
//   message rows, the newest page and one near the oldest (below sequence 100), against a raw
//   prepared statement reading the same 30 rows by the history index and unprotecting the same
//   column (the body) with dpapi_transform. Rates are messages per second; the counters give
//   each side's p50 and p99 in milliseconds.
// - List: cache::load_conversations of 500 rows against a raw statement reading the same eight
//   columns and unprotecting title and preview.
// The protection key and the data lie in a temporary data home, never the user's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/user_key_protection.hpp"
#include "ratio_reporter.hpp"
#include "timed_reads.hpp"

namespace {

namespace fs = std::filesystem;
namespace cache = mirvok::core::cache;

// The target conversation takes rows 1 to 100,000 of the fill, with the row number as sequence.
// Both counts are bound into the insert, so changing them here resizes the data.
constexpr int kConversationMessages = 100000;
constexpr int kOtherMessages = 400000;
// Sequences 1 to 99 lie below this bound, which leaves enough rows for a full page of 30.
constexpr std::uint64_t kDeepBefore = 100;
// Has to match the channel and kind that the fill writes as literals ('target' and 2); otherwise
// the pages would not have the 30 rows that the reads check for.
const mirvok::ConversationKey kTarget{"target", mirvok::kGroupConversation};

using mirvok::bench::bench_root;
using mirvok::bench::check_sqlite;
using mirvok::bench::percentile;
using mirvok::bench::raw_history_page;
using mirvok::bench::timed_reads;
using mirvok::bench::unprotect_column;
using mirvok::bench::use_bench_protection;

// The cache, filled once per run: sealed texts are real protected blobs, shared by the rows.
cache::CacheDb& filled_cache() {
    use_bench_protection();
    // Built by the first benchmark that asks for it and then shared by all of them through one
    // connection. The object is held by a plain pointer and not deleted, so the connection stays
    // open across benchmarks and no destructor runs at static teardown, after main has removed the
    // directory.
    static cache::CacheDb* db = [] {
        auto opened = cache::open_database("server", "account");
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().c_str());
            std::abort();
        }
        auto* owned = new cache::CacheDb(std::move(*opened));
        sqlite3* h = owned->connection.handle();
        // Each text is protected once and the resulting blob is bound for all rows. The reads
        // still have to unprotect a real blob per row, while the fill avoids 500,000 protect
        // calls.
        const auto body = cache::protect_text(std::string(120, 'm'));
        const auto title = cache::protect_text("某个会话的标题");
        const auto preview = cache::protect_text(std::string(60, 'p'));
        // One transaction spans both inserts up to the COMMIT below, so the rows are not committed
        // statement by statement.
        check_sqlite(sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK, h);
        sqlite3_stmt* fill = nullptr;
        // Rows up to ?3 go to 'target' with sequence i. The rest are spread over 400 other
        // channels, 1,000 messages each: i = 100001 becomes other1 at sequence 250, and i = 500000
        // becomes other0 at 1250. No channel gets the same sequence twice.
        check_sqlite(
            sqlite3_prepare_v2(
                h,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2)"
                " INSERT INTO message_v1 (server, account, channel, kind, id, seq, sender, body,"
                " content_type, sent_at)"
                " SELECT 'server', 'account', CASE WHEN i <= ?3 THEN 'target' ELSE 'other' ||"
                " (i % 400) END, 2, CAST(i AS TEXT), CASE WHEN i <= ?3 THEN i ELSE i / 400 END,"
                " 'user' || (i % 37), ?1, 1, 1700000000 + i FROM n",
                -1, &fill, nullptr) == SQLITE_OK,
            h);
        // SQLITE_STATIC makes SQLite use the buffer without copying it, so the blob must stay
        // alive and unchanged until the statement is finalized. The same holds for title and
        // preview below.
        sqlite3_bind_blob(fill, 1, body->data(), static_cast<int>(body->size()), SQLITE_STATIC);
        sqlite3_bind_int(fill, 2, kConversationMessages + kOtherMessages);
        sqlite3_bind_int(fill, 3, kConversationMessages);
        check_sqlite(sqlite3_step(fill) == SQLITE_DONE, h);
        sqlite3_finalize(fill);
        // Inserts chat0 to chat499, exactly the 500 rows that both list benchmarks expect. Kinds
        // alternate between 1 and 2, and position equals i, so the list order is fully determined.
        check_sqlite(
            sqlite3_prepare_v2(
                h,
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499)"
                " INSERT INTO conversation_v1 (server, account, channel, kind, title, preview,"
                " unread, position, last_activity_at)"
                " SELECT 'server', 'account', 'chat' || i, 1 + (i % 2), ?1, ?2, i % 7, i,"
                " 1700100000 + i FROM n",
                -1, &fill, nullptr) == SQLITE_OK,
            h);
        sqlite3_bind_blob(fill, 1, title->data(), static_cast<int>(title->size()), SQLITE_STATIC);
        sqlite3_bind_blob(fill, 2, preview->data(), static_cast<int>(preview->size()),
                          SQLITE_STATIC);
        check_sqlite(sqlite3_step(fill) == SQLITE_DONE, h);
        sqlite3_finalize(fill);
        // The order matters: the delete belongs to the open transaction, ANALYZE gathers planner
        // statistics once the rows are in place, and the checkpoint needs the transaction closed.
        // After it the reads start from the main file with an empty WAL.
        check_sqlite(
            sqlite3_exec(
                h,
                "DELETE FROM sdk_history_dirty; COMMIT; ANALYZE; PRAGMA wal_checkpoint(TRUNCATE);",
                nullptr, nullptr, nullptr) == SQLITE_OK,
            h);
        return owned;
    }();
    return *db;
}

// The read counts as good only if loading succeeded and returned a full page, so a short page
// cannot pass as a fast one.
void cache_page(benchmark::State& state, std::uint64_t before) {
    cache::CacheDb& db = filled_cache();
    timed_reads(state, 30, [&] {
        auto page = cache::load_history_page(db, kTarget, before);
        return page && page->size() == 30;
    });
}

// Uses the handle of the same cache connection, so both sides read the same file with the same
// connection settings.
void raw_page(benchmark::State& state, std::uint64_t before) {
    raw_history_page(state, filled_cache().connection.handle(), before);
}

void BM_CachePageNewest(benchmark::State& state) {
    // Zero stands for no upper bound and asks for the newest page.
    cache_page(state, 0);
}
void BM_RawPageNewest(benchmark::State& state) {
    raw_page(state, 0);
}
void BM_CachePageDeep(benchmark::State& state) {
    cache_page(state, kDeepBefore);
}
void BM_RawPageDeep(benchmark::State& state) {
    raw_page(state, kDeepBefore);
}
BENCHMARK(BM_CachePageNewest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPageNewest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachePageDeep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPageDeep)->Unit(benchmark::kMicrosecond);

void BM_CacheLoadConversations(benchmark::State& state) {
    cache::CacheDb& db = filled_cache();
    timed_reads(state, 500, [&] {
        auto list = cache::load_conversations(db);
        return list && list->size() == 500;
    });
}
BENCHMARK(BM_CacheLoadConversations)->Unit(benchmark::kMicrosecond);

// The statement is prepared once, outside the timed reads, and reused. What is timed is therefore
// the reset, the binding, the stepping and the unprotecting, without SQL parsing.
void BM_RawLoadConversations(benchmark::State& state) {
    sqlite3* h = filled_cache().connection.handle();
    sqlite3_stmt* st = nullptr;
    check_sqlite(sqlite3_prepare_v3(h,
                                    "SELECT channel,kind,title,preview,unread,pinned,muted,"
                                    "last_activity_at FROM conversation_v1 WHERE server=?1 AND "
                                    "account=?2 ORDER BY position",
                                    -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) == SQLITE_OK,
                 h);
    timed_reads(state, 500, [&] {
        // A statement that has been stepped must be reset before it can be bound again. Doing this
        // at the start also covers a previous read that returned early.
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, "server", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "account", -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Copies the text, because SQLite's pointer is valid only until the next step.
            std::string channel(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            // Consuming the sum keeps the compiler from dropping the two column reads.
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 4) + sqlite3_column_int64(st, 7));
            // Columns 2 and 3 are title and preview; one failure to unprotect fails the whole
            // read.
            if (!unprotect_column(st, 2) || !unprotect_column(st, 3)) {
                return false;
            }
            ++rows;
        }
        return rows == 500;
    });
    sqlite3_finalize(st);
}
BENCHMARK(BM_RawLoadConversations)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair sets a cache benchmark against the raw one that reads the same rows, so a renamed
    // function has to be renamed here as well.
    const int rc =
        mirvok::bench::run_with_ratios(argc, argv,
                                       {{"BM_CachePageNewest", "BM_RawPageNewest"},
                                        {"BM_CachePageDeep", "BM_RawPageDeep"},
                                        {"BM_CacheLoadConversations", "BM_RawLoadConversations"}});
    std::error_code ec;
    // Runs after all benchmarks have finished, since they share the database in this directory. A
    // removal error goes into ec and leaves the exit code unchanged.
    fs::remove_all(bench_root(), ec);
    return rc;
}
