// Received messages through the message-storage thread into a protected cache file with the
// account's store (libtazu-client.so from beside the program), against raw SQLite inserting the
// same rows in 32-row transactions into a plain file, measured in the same run.
//   build/default/bin/mirvok-storage-bench
// Each iteration hands 10,000 messages to the thread in bursts of 1,000 (the sender waits while
// the 256-item queue is full) and waits for every burst's events. Counters: the interval between
// two results while a burst keeps the thread busy (about one batch's write), its 95th percentile
// for the thread and the raw 32-row transaction's, the process's CPU time per iteration (every
// thread, so the storage thread's too) and the peak resident size in MB. The ratio
// line is the thread's messages per second over the baseline's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/realtime/message_storage.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace mirvok::core;
using mirvok::bench::bench_root;
using mirvok::bench::use_bench_protection;

constexpr int kMessages = 10000;
constexpr int kBurst = 1000;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_StorageThread(benchmark::State& state) {
    bench_root();
    use_bench_protection();
    auto [items, queue_end] = bounded<StorageItem>(kStorageQueueCapacity);
    auto [results_end, results] = unbounded<StorageResult>();
    std::jthread storage(store_incoming_messages, std::move(queue_end), std::move(results_end));
    if (!items.send(OpenCache{"server", "account", 1})) {
        std::abort();
    }
    // The cache and its store outlive a repetition: numbers go on, so every message is new.
    static long long next = 1;
    std::vector<double> intervals;
    const double cpu_start = mirvok::bench::process_cpu_ms();
    for (auto _ : state) {
        for (int burst = 0; burst < kMessages / kBurst; ++burst) {
            std::jthread loop([&items, first = next] {
                for (long long n = first; n < first + kBurst; ++n) {
                    if (!items.send(mirvok::bench::received_message(n))) {
                        std::abort();
                    }
                }
            });
            next += kBurst;
            int seen = 0;
            auto last = Clock::now();
            while (seen < kBurst) {
                auto result = results.receive();
                if (!result) {
                    std::abort();
                }
                for (const EventPtr& event : result->events) {
                    if (event->kind() != WorkerEventKind::MessageReceived) {
                        state.SkipWithError("a message was not stored");
                    }
                }
                seen += static_cast<int>(result->events.size());
                if (seen > static_cast<int>(kStorageBatchLimit)) {
                    intervals.push_back(ms_since(last));
                }
                last = Clock::now();
            }
        }
    }
    const double cpu_ms = mirvok::bench::process_cpu_ms() - cpu_start;
    items.close();
    storage.join();
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["process_cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
    state.counters["result_interval_p95_ms"] = mirvok::bench::percentile(intervals, 0.95);
    state.counters["peak_rss_mb"] =
        static_cast<double>(mirvok::bench::status_kib("VmHWM")) / 1024.0;
}
BENCHMARK(BM_StorageThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSqlite32RowTransactions(benchmark::State& state) {
    const std::string path = (bench_root() / "raw.sqlite3").string();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::abort();
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE TABLE IF NOT EXISTS message (channel TEXT, kind INTEGER, id TEXT, seq "
                 "INTEGER, sender TEXT, body BLOB, content_type INTEGER, sent_at INTEGER, "
                 "PRIMARY KEY (channel, kind, id))",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO message VALUES (?1,?2,?3,?4,?5,?6,?7,?8)", -1,
                       &insert, nullptr);
    static long long next = 1;  // as the thread's: new rows in every repetition
    std::vector<double> transactions;
    const double cpu_start = mirvok::bench::process_cpu_ms();
    for (auto _ : state) {
        for (int done = 0; done < kMessages; done += static_cast<int>(kStorageBatchLimit)) {
            const auto start = Clock::now();
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (std::size_t i = 0;
                 i < kStorageBatchLimit && done + static_cast<int>(i) < kMessages; ++i, ++next) {
                const mirvok::ChatMessage m = mirvok::bench::received_message(next);
                sqlite3_bind_text(insert, 1, m.conversation.channel_id.c_str(), -1,
                                  SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 2, m.conversation.kind);
                sqlite3_bind_text(insert, 3, m.id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(m.seq));
                sqlite3_bind_text(insert, 5, m.sender.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_blob(insert, 6, m.text.data(), static_cast<int>(m.text.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 7, m.content_type);
                sqlite3_bind_int64(insert, 8, *m.sent_at);
                if (sqlite3_step(insert) != SQLITE_DONE) {
                    std::abort();
                }
                sqlite3_reset(insert);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            transactions.push_back(ms_since(start));
        }
    }
    const double cpu_ms = mirvok::bench::process_cpu_ms() - cpu_start;
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["process_cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
    state.counters["transaction_p95_ms"] = mirvok::bench::percentile(transactions, 0.95);
}
BENCHMARK(BM_RawSqlite32RowTransactions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int status = mirvok::bench::run_with_ratios(
        argc, argv, {{"BM_StorageThread/real_time", "BM_RawSqlite32RowTransactions/real_time"}});
    std::error_code ignored;
    fs::remove_all(bench_root(), ignored);
    return status;
}
