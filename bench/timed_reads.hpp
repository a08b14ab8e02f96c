// What the benchmarks of cache reads against raw SQLite share: a fatal check of a raw SQLite
// call, a timed loop that reports the p50 and p99 of its iterations in milliseconds, and the
// unprotecting of one protected column of a raw row, and the raw baseline of a history page: the
// 30 visible rows of conversation ("target", 2) of account ("server", "account") below `before`
// (0: the newest) by the history index, with a reused statement, every column read and every
// protected one unprotected.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/user_key_protection.hpp"

namespace mirvok::bench {

inline void check_sqlite(bool ok, sqlite3* db) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// `work` answers whether the read gave what it should; the first false ends the benchmark.
template <class Work>
void timed_reads(benchmark::State& state, std::int64_t items, Work&& work) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            state.SkipWithError("the read failed");
            return;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.SetItemsProcessed(state.iterations() * items);
}

inline bool unprotect_column(sqlite3_stmt* st, int column) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, column));
    const auto clear = core::dpapi_transform(
        std::span(data, static_cast<std::size_t>(sqlite3_column_bytes(st, column))),
        core::DpapiDirection::unprotect);
    benchmark::DoNotOptimize(clear);
    return clear.has_value();
}

// A protected column that may hold NULL: nothing to unprotect then.
inline bool unprotect_optional_column(sqlite3_stmt* st, int column) {
    return sqlite3_column_type(st, column) == SQLITE_NULL || unprotect_column(st, column);
}

// The cache's columns with the history page's own filter (cleared and deleted rows left out), in
// index order: the bench's sequences are unique, so these are the page's rows in its order
// without the tie-breaks, which the page reader itself skips when there are no ties. Every
// column is read as the page reader reads it.
inline void raw_history_page(benchmark::State& state, sqlite3* h, std::uint64_t before) {
    const std::string_view tail = core::cache::kHistoryPageTail;
    const std::string sql = "SELECT " + std::string(core::cache::kMessageColumns) +
                            std::string(tail.substr(0, tail.find(" ORDER BY"))) +
                            " ORDER BY seq DESC LIMIT 30";
    sqlite3_stmt* st = nullptr;
    check_sqlite(sqlite3_prepare_v3(h, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) ==
                     SQLITE_OK,
                 h);
    timed_reads(state, 30, [&] {
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, "server", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "account", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "target", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 4, 2);
        sqlite3_bind_int64(st, 5, core::cache::history_page_bound(before));
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string id(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            std::string sender(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 1) + sqlite3_column_int64(st, 6) +
                                     sqlite3_column_int64(st, 8) + sqlite3_column_int64(st, 9));
            if (!unprotect_column(st, 3)) {
                return false;
            }
            for (const int column : {4, 5, 7, 10}) {
                if (!unprotect_optional_column(st, column)) {
                    return false;
                }
            }
            ++rows;
        }
        return rows == 30;
    });
    sqlite3_finalize(st);
}

}  // namespace mirvok::bench
