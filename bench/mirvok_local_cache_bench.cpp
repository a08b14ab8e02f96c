// An account's LocalCache (cache file and store file, both in WAL mode) against raw baselines,
// measured in the same run.
//   build/default/bin/mirvok-local-cache-bench
// - Incoming batch: cache::ingest_message_batch of 256 new group messages of someone else, with
//   their copy into the store, against raw SQLite inserting the same rows (clear texts, the cache's
//   message table and history index) in one transaction into each of two WAL databases. Each
//   iteration times one batch; `p95_ms` is the 95th percentile of them, the ratio line the rate
//   of batches over the raw rate.
// - Send cycle: outbox::enqueue, outbox::claim and outbox::confirm_sent of one text, against the
//   store library's exports doing the same (tazu_outbox_enqueue, tazu_outbox_claim_with_client_no,
//   tazu_outbox_confirm) on a store of their own; the confirm also writes the cache row and the
//   store's history.
// The store library is loaded from beside the program; the data lie in a temporary data home.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/sdk_migration/outbox_handoff.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "mirvok-core/synced_cache/ingest.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
namespace outbox = mirvok::core::outbox;
using mirvok::ChatMessage;
using mirvok::ConversationKey;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 256;
// Received messages go to the group and sent ones to the peer. Both number their messages from the
// same base, so an id such as 900000001 can occur in each and the conversation tells them apart.
const ConversationKey kGroup{"bench-group", mirvok::kGroupConversation};
const ConversationKey kPeer{"bench-peer", mirvok::kPersonConversation};
const std::string kText = "一条普通长度的消息，用来衡量收消息时写入缓存的开销 0123456789";

// Ends the process. It serves setup code that has no benchmark state at hand to mark as skipped.
void fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

// The ingest and send benchmarks share this one cache, opened on first use and kept until the
// process ends. Whatever one repetition wrote is therefore still there in the next, which is why
// their counters are static.
outbox::LocalCache& local_cache() {
    mirvok::bench::use_bench_protection();
    static auto* local = [] {
        // The raw insert statement and the sender of the send cycle use the same server and
        // account names.
        auto opened = outbox::open_local_cache("server", "me");
        if (!opened) {
            fail(opened.error());
        }
        return new outbox::LocalCache(std::move(*opened));
    }();
    return *local;
}

// Message `n` of the run: its id, sequence and time follow from `n`.
ChatMessage numbered_message(const ConversationKey& conversation, std::uint64_t n,
                             const char* sender) {
    // For n = 1 this gives id 900000001, seq 1 and sent_at 1700000001. Different numbers never
    // share an id, which the primary key of the raw table relies on.
    ChatMessage m;
    m.sent_at = 1700000000 + static_cast<std::int64_t>(n);
    m.conversation = conversation;
    m.id = std::to_string(900000000 + n);
    m.sender = sender;
    m.text = kText;
    m.seq = n;
    m.content_type = 1;
    return m;
}

// The next batch of new messages of someone else; numbers continue over the run.
std::vector<ChatMessage> next_batch(std::uint64_t& next_seq) {
    std::vector<ChatMessage> batch;
    for (int i = 0; i < kBatch; ++i) {
        // The counter is raised before use and keeps the last number given out: the first batch
        // holds 1 to 256 and the next starts at 257.
        batch.push_back(numbered_message(kGroup, ++next_seq, "other"));
    }
    return batch;
}

double since_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes one duration in milliseconds per batch. Items are messages, not batches: 200 iterations
// count as 51,200.
void report(benchmark::State& state, const std::vector<double>& ms) {
    state.counters["p95_ms"] = mirvok::bench::percentile(ms, 0.95);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_IngestBatch(benchmark::State& state) {
    auto& local = local_cache();
    // The cache lives for the whole run: a repetition goes on with new messages.
    static std::uint64_t next_seq = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        // Building the batch happens before the clock starts. With manual time only the span
        // handed to SetIterationTime counts.
        const auto batch = next_batch(next_seq);
        const auto start = Clock::now();
        const auto results = mirvok::core::cache::ingest_message_batch(local, batch);
        const double took = since_ms(start);
        // The checks come after the duration is taken. The last result must be new, since a batch
        // of already known messages would do other work than the raw inserts.
        if (!results || results->size() != batch.size() || !results->back().is_new) {
            state.SkipWithError(results ? "a message was not written"
                                        : results.error().text().c_str());
            return;
        }
        ms.push_back(took);
        // SetIterationTime expects seconds, while since_ms gives milliseconds.
        state.SetIterationTime(took / 1000.0);
    }
    report(state, ms);
}

// Owns one connection and one prepared insert for its whole life. The constructor ends the process
// on failure, so write can count on both being ready.
struct RawDatabase {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;

    explicit RawDatabase(const fs::path& path) {
        // The steps run in order and stop at the first failure; the insert can only be prepared
        // once its table exists. The path must name a fresh file, because CREATE TABLE fails if
        // the table is already there.
        const bool opened =
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK &&
            sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE message_v1 (server TEXT NOT NULL, account "
                         "TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT "
                         "NULL, id TEXT NOT NULL, seq INTEGER NOT NULL, sender "
                         "TEXT NOT NULL, body BLOB NOT NULL, content_type INTEGER "
                         "NOT NULL, sent_at INTEGER, PRIMARY KEY (server, "
                         "account, channel, kind, id));"
                         "CREATE INDEX message_v1_history ON message_v1 (server, "
                         "account, channel, kind, seq DESC);",
                         nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "INSERT INTO message_v1 VALUES "
                               "('server','me',?1,?2,?3,?4,?5,?6,?7,?8)",
                               -1, &insert, nullptr) == SQLITE_OK;
        if (!opened) {
            fail(sqlite3_errmsg(db));
        }
    }
    ~RawDatabase() {
        // The statement goes first. While one is still open, sqlite3_close_v2 only marks the
        // connection and puts off the real close.
        sqlite3_finalize(insert);
        sqlite3_close_v2(db);
    }

    // Writes the batch in one transaction, all or nothing, and returns true only if every row was
    // inserted and the commit succeeded.
    bool write(const std::vector<ChatMessage>& batch) {
        // IMMEDIATE takes the write lock now and not at the first insert.
        bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (const ChatMessage& m : batch) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying. That holds here because
            // the batch outlives the step, and the next row replaces all eight bindings before
            // stepping again.
            sqlite3_bind_text(insert, 1, m.conversation.channel_id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, m.conversation.kind);
            sqlite3_bind_text(insert, 3, m.id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(m.seq));
            sqlite3_bind_text(insert, 5, m.sender.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 6, m.text.data(), static_cast<int>(m.text.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(insert, 7, m.content_type);
            // The time is optional in a message and is read here without a check, so each message
            // must have one; numbered_message always sets it.
            sqlite3_bind_int64(insert, 8, *m.sent_at);
            // After the first failure no further row is stepped; the rest are only bound and
            // reset.
            ok = ok && sqlite3_step(insert) == SQLITE_DONE;
            // A statement that was stepped must be reset before new values can be bound to it.
            sqlite3_reset(insert);
        }
        // After a failed row the rollback itself may succeed, so ok is tested again to report the
        // batch as failed.
        return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) ==
                   SQLITE_OK &&
               ok;
    }
};

// The files are fresh for each call, so the numbers can start from 1 again here, unlike in the
// ingest benchmark.
void BM_RawInsertBatch(benchmark::State& state) {
    RawDatabase cache(mirvok::bench::fresh_file("raw-cache"));
    RawDatabase store(mirvok::bench::fresh_file("raw-store"));
    std::uint64_t next_seq = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto batch = next_batch(next_seq);
        const auto start = Clock::now();
        // Two commits, one per database, stand for the cache and its copy in the store. The second
        // is tried only if the first succeeded.
        const bool ok = cache.write(batch) && store.write(batch);
        const double took = since_ms(start);
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(cache.db));
            return;
        }
        ms.push_back(took);
        state.SetIterationTime(took / 1000.0);
    }
    report(state, ms);
}

// Each iteration takes one text through the whole outbox: enqueue yields the id, claim takes that
// entry, and confirm_sent completes it with the message as the server would number it.
void BM_SendCycle(benchmark::State& state) {
    auto& local = local_cache();
    static std::uint64_t n = 0;  // message numbers go on over repetitions
    for (auto _ : state) {
        const auto copy = outbox::enqueue(local, kPeer, kText, std::nullopt);
        if (!copy) {
            state.SkipWithError(copy.error().c_str());
            return;
        }
        const std::uint32_t id = *copy->outbox_id;
        const auto claimed = outbox::claim(local, id);
        // The call can succeed without claiming the entry, so both the result and its flag are
        // checked.
        if (!claimed || !claimed->claimed) {
            state.SkipWithError("the claim failed");
            return;
        }
        if (auto done = outbox::confirm_sent(local, id, numbered_message(kPeer, ++n, "me"));
            !done) {
            state.SkipWithError(done.error().text().c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RawExportsCycle(benchmark::State& state) {
    auto opened = mirvok::core::SdkStore::load(mirvok::bench::fresh_file("raw-exports").string());
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    const mirvok::core::SdkStoreApi& api = opened->api();
    tazu_store* store = opened->handle();
    // The content is the same for each message, so its JSON is built once and stays out of the
    // timed loop.
    const std::string content =
        mirvok::core::sdk_migration::outbox_content_json(kText, std::nullopt);
    // The claim fills this buffer, whose size is passed along with it.
    std::array<char, 33> client_no{};
    std::uint64_t n = 0;
    for (auto _ : state) {
        std::uint32_t id = 0;
        ++n;
        tazu_message confirmed{};
        // The struct only borrows its strings. The conversation, the content and the client number
        // buffer all have to live until the confirm returns.
        confirmed.channel_id = kPeer.channel_id.c_str();
        confirmed.channel_type = kPeer.kind;
        // Only the address is stored here. The claim writes the number afterwards, and the confirm
        // then reads the one that belongs to this entry.
        confirmed.client_msg_no = client_no.data();
        confirmed.message_id = static_cast<std::int64_t>(900000000 + n);
        confirmed.message_seq = static_cast<std::uint32_t>(n);
        confirmed.from_uid = "me";
        confirmed.content_type = 1;
        confirmed.content_json = content.c_str();
        confirmed.timestamp = 1700000000 + static_cast<std::int64_t>(n);
        // The operands run from left to right, which the calls need: enqueue sets the id that
        // claim and confirm use, and a failure skips the rest.
        const bool ok = api.tazu_outbox_enqueue(store, kPeer.channel_id.c_str(), kPeer.kind,
                                                content.c_str(), &id) == TAZU_OK &&
                        api.tazu_outbox_claim_with_client_no(
                            store, id, client_no.data(),
                            static_cast<std::int32_t>(client_no.size())) == TAZU_OK &&
                        api.tazu_outbox_confirm(store, id, &confirmed) == TAZU_OK;
        if (!ok) {
            state.SkipWithError("a raw export failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Both batch benchmarks run the same 200 iterations, so their percentiles rest on equally many
// samples and their tables take in equally many rows per run.
BENCHMARK(BM_RawInsertBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_IngestBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
// The send cycles are measured in elapsed time, so waiting for the disk counts too, which CPU time
// would leave out.
BENCHMARK(BM_RawExportsCycle)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SendCycle)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    // The names carry the settings of the registrations above, such as iterations:200 or
    // min_time:2.000. A changed setting needs the same change here.
    const int rc = mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_IngestBatch/iterations:200/manual_time",
          "BM_RawInsertBatch/iterations:200/manual_time"},
         {"BM_SendCycle/min_time:2.000/real_time", "BM_RawExportsCycle/min_time:2.000/real_time"}});
    // A failure to remove the temporary data is ignored and leaves the exit code as it was.
    std::error_code ec;
    fs::remove_all(mirvok::bench::bench_root(), ec);
    return rc;
}
