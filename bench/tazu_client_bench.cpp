// Opening stores, against raw SQLite opening the same file in the same run.
//   build/default/bin/tazu-client-bench
// Each iteration times both: the store's open (tazu_store_open_protected) and the baseline
// (sqlite3_open_v2 plus "PRAGMA user_version;"). The counters are the medians in milliseconds
// and their ratio. Protected stores use a key in a temporary data home, never the user's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tazu_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path bench_root() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "tazu-client-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        ::setenv("XDG_DATA_HOME", (fs::path(pattern) / "home").c_str(), 1);
        return fs::path(pattern);
    }();
    return root;
}

void remove_database(const fs::path& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(path.string() + suffix);
    }
}

double time_ms(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

void raw_open(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA user_version;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

tazu_store* store_open(const fs::path& path) {
    tazu_store* store = nullptr;
    if (tazu_store_open_protected(path.c_str(), &store) != TAZU_OK) {
        std::abort();
    }
    return store;
}

void report(benchmark::State& state, const std::vector<double>& store_ms,
            const std::vector<double>& sqlite_ms) {
    const double store = median(store_ms);
    const double baseline = median(sqlite_ms);
    state.counters["store_ms"] = store;
    state.counters["sqlite_ms"] = baseline;
    state.counters["ratio"] = baseline > 0 ? store / baseline : 0;
}

void BM_OpenNewProtectedStore(benchmark::State& state) {
    const fs::path path = bench_root() / "new.sqlite3";
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    for (auto _ : state) {
        remove_database(path);
        sqlite_ms.push_back(time_ms([&] { raw_open(path); }));
        remove_database(path);
        tazu_store* store = nullptr;
        const double ms = time_ms([&] { store = store_open(path); });
        store_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        tazu_store_close(store);
    }
    remove_database(path);
    report(state, store_ms, sqlite_ms);
}
BENCHMARK(BM_OpenNewProtectedStore)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Fills a protected store with 100,000 messages over 200 conversations, written directly with
// SQL; the content columns hold sealed-size random blobs.
fs::path filled_store() {
    const fs::path path = bench_root() / "filled.sqlite3";
    if (fs::exists(path)) {
        return path;
    }
    tazu_store_close(store_open(path));
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const char* fill = R"sql(
        BEGIN;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, message_seq,
                              from_uid, content_type, content_json, timestamp, status)
        SELECT 'channel' || (i % 200), 2, lower(hex(randomblob(16))), i, i / 200 + 1,
               'user' || (i % 37), 1, randomblob(120), 1700000000 + i, 1 FROM n;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
        INSERT INTO conversations (channel_id, channel_type, unread, last_message_seq,
                                   last_timestamp, last_content_json)
        SELECT 'channel' || i, 2, i % 5, 501, 1700100000 + i, randomblob(120) FROM n;
        COMMIT;)sql";
    if (sqlite3_exec(db, fill, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::abort();
    }
    sqlite3_close_v2(db);
    return path;
}

void BM_ReopenProtectedStore100k(benchmark::State& state) {
    const fs::path path = filled_store();
    std::vector<double> store_ms;
    std::vector<double> sqlite_ms;
    for (auto _ : state) {
        sqlite_ms.push_back(time_ms([&] { raw_open(path); }));
        tazu_store* store = nullptr;
        const double ms = time_ms([&] { store = store_open(path); });
        store_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        tazu_store_close(store);
    }
    report(state, store_ms, sqlite_ms);
}
BENCHMARK(BM_ReopenProtectedStore100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = bench_root();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(root);
    return 0;
}
