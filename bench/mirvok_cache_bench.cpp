// The cache database and its data protection against raw baselines, measured in the same run.
//   build/default/bin/mirvok-cache-bench
// - Opening: cache::open_database on an existing cache file of about 50 MB (100,000 messages
//   over 200 conversations, protected columns filled with sealed-size random blobs), against a
//   raw sqlite3_open_v2 of the same file with "PRAGMA journal_mode=WAL" and an empty
//   BEGIN IMMEDIATE/COMMIT. Each iteration times both; the counters are the medians and 95th
//   percentiles in milliseconds and their ratios (cache over raw).
// - Protection: dpapi_transform of 1 KiB, protected and then unprotected, against raw
//   AES-256-GCM doing the same (fresh random nonce, seal, open and check the tag) with one
//   reused OpenSSL context; the ratio line is dpapi's bytes per second over the raw rate.
// The protection key and the data lie in a temporary data home, never the user's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/user_key_protection.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using mirvok::bench::bench_root;
using mirvok::bench::percentile;
using mirvok::bench::use_bench_protection;

// Runs the work once and returns the elapsed time in fractional milliseconds, so 1,500,000 ns
// comes back as 1.5. The clock is steady, so a change of the system time during a run cannot
// distort a sample. The callable returns nothing; results have to leave through its captures.
double time_ms(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A cache file of about 50 MB with 100,000 messages, built once per run.
std::string filled_cache() {
    // Runs on every call and ahead of the static below, so the protection is already in place when
    // the first call opens the database.
    use_bench_protection();
    static const std::string path = [] {
        auto db = mirvok::core::cache::open_database("server", "account");
        if (!db) {
            std::fprintf(stderr, "%s\n", db.error().c_str());
            std::abort();
        }
        // Message i goes to channel i % 200 with sequence i / 200 + 1: i = 1 is channel1 at 1, i =
        // 200 is channel0 at 2, i = 100000 is channel0 at 501. That gives 500 messages per channel
        // and no repeated sequence within one. The checkpoint has to follow COMMIT, since it
        // cannot run inside a write transaction; it moves the WAL into the main file, whose size
        // is reported later.
        const char* fill = R"sql(
            BEGIN IMMEDIATE;
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
            INSERT INTO message_v1 (server, account, channel, kind, id, seq, sender, body,
                                    content_type, sent_at)
            SELECT 'server', 'account', 'channel' || (i % 200), 2, CAST(i AS TEXT), i / 200 + 1,
                   'user' || (i % 37), randomblob(230), 1, 1700000000 + i FROM n;
            WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
            INSERT INTO conversation_v1 (server, account, channel, kind, title, preview, unread,
                                         position, last_activity_at)
            SELECT 'server', 'account', 'channel' || i, 2, randomblob(40), randomblob(80), 0, i,
                   1700100000 + i FROM n;
            DELETE FROM sdk_history_dirty;
            COMMIT;
            PRAGMA wal_checkpoint(TRUNCATE);)sql";
        // sqlite3_exec stops at the first failing statement, so one check covers the whole script.
        // Aborting keeps a partly filled cache from being measured.
        if (sqlite3_exec(db->connection.handle(), fill, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db->connection.handle()));
            std::abort();
        }
        // Must name the file that open_database created under the bench home. With a wrong path,
        // fs::file_size throws before anything is timed.
        return (bench_root() / "home" / "MIRVOK-DESKTOP" / "chat-dpapi.sqlite3").string();
    }();
    return path;
}

void raw_open(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; COMMIT;", nullptr, nullptr,
                 nullptr);
    sqlite3_close_v2(db);
}

// Takes one raw and one cache sample per iteration, so both sides meet the same machine
// conditions, and derives the percentiles from the collected samples after the loop.
void BM_OpenExistingCache(benchmark::State& state) {
    const std::string path = filled_cache();
    state.counters["file_mb"] = static_cast<double>(fs::file_size(path)) / 1e6;
    std::vector<double> cache_ms;
    std::vector<double> raw_ms;
    for (auto _ : state) {
        raw_ms.push_back(time_ms([&] { raw_open(path); }));
        double ms = 0;
        {
            // Declared outside the timed lambda so that the opened database outlives it: the time
            // covers opening and the move, while destruction happens at the closing brace, before
            // the next iteration's raw open.
            std::optional<mirvok::core::cache::CacheDb> db;
            ms = time_ms([&] {
                auto opened = mirvok::core::cache::open_database("server", "account");
                if (!opened) {
                    std::abort();
                }
                db.emplace(std::move(*opened));
            });
        }
        cache_ms.push_back(ms);
        // Manual time is given in seconds, so 12 ms is passed as 0.012. Only the cache side feeds
        // the library's own time; the raw side appears in the counters alone.
        state.SetIterationTime(ms / 1000.0);
    }
    const double median = percentile(cache_ms, 0.5), p95 = percentile(cache_ms, 0.95);
    const double raw_median = percentile(raw_ms, 0.5), raw_p95 = percentile(raw_ms, 0.95);
    state.counters["cache_median_ms"] = median;
    state.counters["cache_p95_ms"] = p95;
    state.counters["raw_median_ms"] = raw_median;
    state.counters["raw_p95_ms"] = raw_p95;
    // A ratio of 1.5 means that the cache took 3 ms where raw took 2 ms. A zero baseline gives 0
    // instead of a division by zero.
    state.counters["median_ratio"] = raw_median > 0 ? median / raw_median : 0;
    state.counters["p95_ratio"] = raw_p95 > 0 ? p95 / raw_p95 : 0;
}
// The fixed count gives each side 300 samples, enough for about 15 to lie above the 95th
// percentile.
BENCHMARK(BM_OpenExistingCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

constexpr std::size_t kPlainSize = 1024;

void BM_DpapiTransform1KiB(benchmark::State& state) {
    use_bench_protection();
    const std::vector<std::uint8_t> plain(kPlainSize, 0x5a);
    for (auto _ : state) {
        auto sealed = mirvok::core::dpapi_transform(plain, mirvok::core::DpapiDirection::protect);
        auto clear =
            mirvok::core::dpapi_transform(*sealed, mirvok::core::DpapiDirection::unprotect);
        // SkipWithError only marks the run as failed and does not leave the loop, hence the break.
        if (!clear || clear->size() != kPlainSize) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(clear->data());
    }
    // Each iteration handles the 1 KiB twice, once per direction, so 1,000 iterations count as
    // 2,048,000 bytes. The raw benchmark must count the same way for the ratio to hold.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kPlainSize));
}
BENCHMARK(BM_DpapiTransform1KiB);

// Lets unique_ptr release the OpenSSL context on every way out of the benchmark, including the
// early break.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

void BM_RawAesGcm1KiB(benchmark::State& state) {
    std::array<std::uint8_t, 32> key{};
    RAND_bytes(key.data(), key.size());
    const std::vector<std::uint8_t> plain(kPlainSize, 0x5a);
    std::vector<std::uint8_t> sealed(kPlainSize), clear(kPlainSize);
    std::array<std::uint8_t, 12> nonce{};
    std::array<std::uint8_t, 16> tag{};
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    for (auto _ : state) {
        int len = 0;
        // The && chain stops at the first failing call. The nonce is drawn anew each time because
        // GCM must not repeat one under the same key. GCM output is as long as its input, so len
        // is 1024 after the update and the final call adds no bytes; the tag can be read only
        // after that call.
        bool ok = RAND_bytes(nonce.data(), nonce.size()) == 1 &&
                  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                     nonce.data()) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), sealed.data(), &len, plain.data(),
                                    static_cast<int>(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), sealed.data() + len, &len) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1;
        // Initialising again switches the same context to decryption. The expected tag must be set
        // before EVP_DecryptFinal_ex, which is the call that fails on a mismatch.
        ok = ok &&
             EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) ==
                 1 &&
             EVP_DecryptUpdate(ctx.get(), clear.data(), &len, sealed.data(),
                               static_cast<int>(sealed.size())) == 1 &&
             EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
             EVP_DecryptFinal_ex(ctx.get(), clear.data() + len, &len) == 1;
        if (!ok) {
            state.SkipWithError("raw round trip failed");
            break;
        }
        benchmark::DoNotOptimize(clear.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kPlainSize));
}
BENCHMARK(BM_RawAesGcm1KiB);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered benchmarks exactly, the measured one first and its
    // baseline second.
    const int rc =
        mirvok::bench::run_with_ratios(argc, argv, {{"BM_DpapiTransform1KiB", "BM_RawAesGcm1KiB"}});
    std::error_code ec;
    // The error_code overload does not throw on a failed removal, so the benchmark's exit code is
    // still returned.
    fs::remove_all(bench_root(), ec);
    return rc;
}
