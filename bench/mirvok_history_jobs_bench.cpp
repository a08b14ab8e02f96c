// The newest local page of a 100,000-message conversation through load_cached_history, with its
// extras (the page holds own messages, so read counts and reactions are read from the account
// store), against raw SQLite reading the same 30 rows with a reused statement and unprotecting
// their bodies, measured in the same run. The store is kept open across pages, as the history
// thread keeps it.
// The same page of an account whose history (5,000 messages: the one-time import of 100,000 takes
// minutes) was imported into its store, so that the page itself, its read counts and its
// reactions are served from the store.
//   build/default/bin/mirvok-history-jobs-bench
// Rates are messages per second; the counters give each side's p50 and p99 in milliseconds.
// The protection key, the cache and the store lie in a temporary data home, never the user's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/cache/file_name.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/channel.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/user_key_protection.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "ratio_reporter.hpp"
#include "timed_reads.hpp"

namespace {

namespace cache = mirvok::core::cache;

constexpr int kConversationMessages = 100000;
constexpr int kImportedMessages = 5000;
const mirvok::ConversationKey kTarget{"target", mirvok::kGroupConversation};
using mirvok::bench::check_sqlite;
using mirvok::bench::timed_reads;

// An account's cache with its store, filled once with `messages` messages of which every fifth
// is the account's; with `imported`, the cached history is imported into the store afterwards.
mirvok::core::outbox::LocalCache* fill_account(const std::string& account, int messages,
                                               bool imported) {
    mirvok::bench::use_bench_protection();
    auto opened = mirvok::core::outbox::open_local_cache("server", account);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        std::abort();
    }
    auto* owned = new mirvok::core::outbox::LocalCache(std::move(*opened));
    sqlite3* h = owned->cache.connection.handle();
    const auto body = cache::protect_text(std::string(120, 'm'));
    check_sqlite(sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK, h);
    sqlite3_stmt* fill = nullptr;
    check_sqlite(sqlite3_prepare_v2(
                     h,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2)"
                     " INSERT INTO message_v1 (server, account, channel, kind, id, seq, sender,"
                     " body, content_type, sent_at)"
                     " SELECT 'server', ?3, 'target', 2, CAST(i AS TEXT), i,"
                     " CASE WHEN i % 5 = 0 THEN ?3 ELSE 'user' || (i % 37) END, ?1, 1,"
                     " 1700000000 + i FROM n",
                     -1, &fill, nullptr) == SQLITE_OK,
                 h);
    sqlite3_bind_blob(fill, 1, body->data(), static_cast<int>(body->size()), SQLITE_STATIC);
    sqlite3_bind_int(fill, 2, messages);
    sqlite3_bind_text(fill, 3, account.c_str(), -1, SQLITE_TRANSIENT);
    check_sqlite(sqlite3_step(fill) == SQLITE_DONE, h);
    sqlite3_finalize(fill);
    check_sqlite(sqlite3_exec(h, "DELETE FROM sdk_history_dirty; COMMIT; ANALYZE;", nullptr,
                              nullptr, nullptr) == SQLITE_OK,
                 h);
    if (imported) {
        const auto path = cache::database_file_name(owned->cache.connection);
        if (!path) {
            std::abort();
        }
        auto done = mirvok::core::sdk_migration::import_history_into_sdk("server", account, *path);
        if (!done) {
            std::fprintf(stderr, "%s\n", done.error().c_str());
            std::abort();
        }
    }
    return owned;
}

mirvok::core::outbox::LocalCache& filled_account() {
    static auto* local = fill_account("account", kConversationMessages, false);
    return *local;
}

mirvok::core::outbox::LocalCache& imported_account() {
    static auto* local = fill_account("imported", kImportedMessages, true);
    return *local;
}

// Newest pages through load_cached_history with one store kept across them; every page must be
// served.
void cached_history(benchmark::State& state, mirvok::core::outbox::LocalCache& local) {
    auto [events, window] = mirvok::core::unbounded<mirvok::core::EventPtr>();
    mirvok::core::KeptAccountStore store;
    timed_reads(state, 30, [&] {
        const bool served = mirvok::core::load_cached_history(local.cache, store, kTarget, events);
        while (window.try_receive()) {
        }
        return served;
    });
}

void BM_LoadCachedHistory(benchmark::State& state) {
    cached_history(state, filled_account());
}
BENCHMARK(BM_LoadCachedHistory)->Unit(benchmark::kMicrosecond);

void BM_LoadImportedHistory(benchmark::State& state) {
    cached_history(state, imported_account());
}
BENCHMARK(BM_LoadImportedHistory)->Unit(benchmark::kMicrosecond);

void BM_RawNewestPage(benchmark::State& state) {
    mirvok::bench::raw_history_page(state, filled_account().cache.connection.handle(), 0);
}
BENCHMARK(BM_RawNewestPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const int rc = mirvok::bench::run_with_ratios(argc, argv,
                                                  {{"BM_LoadCachedHistory", "BM_RawNewestPage"},
                                                   {"BM_LoadImportedHistory", "BM_RawNewestPage"}});
    std::error_code ec;
    std::filesystem::remove_all(mirvok::bench::bench_root(), ec);
    return rc;
}
