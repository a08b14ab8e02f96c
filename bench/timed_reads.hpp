// What the benchmarks of cache reads against raw SQLite share: a fatal check of a raw SQLite
// call, a timed loop that reports the p50 and p99 of its iterations in milliseconds, and the
// unprotecting of one protected column of a raw row.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/dpapi.hpp"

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

}  // namespace mirvok::bench
