// The local road of the message search over a 100,000-message conversation: request 77 through a
// running worker (its local history thread holds the account's cache, whose history is imported
// into the store) to `LocalSearchResults`, then the window's steps that make the page's hits
// (`hits_from_messages`, `collect_search_hits`); against raw SQLite `instr` over the same texts in
// a plain table (the newest 21 matches through a reused statement), measured in the same run.
// Two sides show where the time goes: the store's search called on the benchmark's own thread
// (`search_local_messages`, what the local history thread runs) and the store library's own
// `tazu_store_search_text` through a store kept open. One message in 1,000 holds the term, so a
// page of 20 hits and its has-more row are the newest 21 of 100 matches.
//   build/default/bin/mirvok-message-search-bench
// Rates are pages per second of wall time (the road waits on the worker's threads); the counters
// give each side's p50 and p99 in milliseconds. The protection key, the cache, the store and the
// plain table lie in a temporary data home, never the user's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/synced_cache/local_search.hpp"
#include "mirvok-core/vocabulary/kind_cast.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"
#include "mirvok-core/worker/worker.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/search/search_hits.hpp"
#include "ratio_reporter.hpp"
#include "timed_reads.hpp"

namespace {

namespace fs = std::filesystem;
namespace cache = mirvok::core::cache;
namespace core = mirvok::core;
using mirvok::ChatMessage;
using mirvok::ConversationKey;
using mirvok::bench::check_sqlite;
using mirvok::bench::timed_reads;

constexpr int kMessages = 100000;
constexpr int kTermEvery = 1000;
constexpr const char* kAccount = "searcher";
constexpr const char* kTerm = "相机";
const ConversationKey kConversation{"deep", mirvok::kGroupConversation};

std::string text_of(int n) {
    return "消息内容 " + std::to_string(n) + (n % kTermEvery == 0 ? " 带上相机" : " 普通的一句话") +
           " message text of an ordinary length";
}

ChatMessage message(int n) {
    ChatMessage m;
    m.conversation = kConversation;
    m.id = std::to_string(n);
    m.seq = static_cast<std::uint64_t>(n);
    m.sender = n % 3 == 0 ? kAccount : "peer";
    m.text = text_of(n);
    m.sent_at = 1'700'000'000 + n;
    m.content_type = 1;
    return m;
}

std::string cache_file() {
    return (mirvok::bench::bench_root() / "home" / "MIRVOK-DESKTOP" / "chat-dpapi.sqlite3")
        .string();
}

// The account's cache with its history imported into the store, made once per run.
cache::CacheDb& account_cache() {
    static cache::CacheDb* db = [] {
        mirvok::bench::use_bench_protection();
        auto opened = cache::open_database("server", kAccount);
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().c_str());
            std::abort();
        }
        auto* owned = new cache::CacheDb(std::move(*opened));
        std::vector<ChatMessage> batch;
        for (int n = 1; n <= kMessages; ++n) {
            batch.push_back(message(n));
            if (batch.size() == 1000 || n == kMessages) {
                if (!cache::store_messages(*owned, batch)) {
                    std::abort();
                }
                batch.clear();
            }
        }
        if (auto done =
                core::sdk_migration::import_history_into_sdk("server", kAccount, cache_file());
            !done) {
            std::fprintf(stderr, "%s\n", done.error().c_str());
            std::abort();
        }
        // The first search after the import hands the cache's pending rows to the store, once.
        if (auto first =
                core::sdk_migration::search_local_messages(*owned, kConversation, kTerm, 1);
            !first) {
            std::fprintf(stderr, "%s\n", first.error().c_str());
            std::abort();
        }
        return owned;
    }();
    return *db;
}

// The window's part of an answer: the hits of its page as the pane lists them.
std::size_t listed_hits(std::vector<ChatMessage> messages,
                        const mirvok::session::SessionModel& session) {
    const mirvok::window::SearchTextChanges changes;
    const std::vector<mirvok::window::SearchHit> candidates =
        mirvok::window::hits_from_messages(std::move(messages), session.conversation_rows);
    const mirvok::window::SearchFilterContext context{session, changes, kTerm, true};
    return mirvok::window::collect_search_hits(candidates, context).size();
}

// One page through the worker: true when its hits came and listed a full page; the failure's
// text, if one came, in `failure`.
bool search_through(core::StartedWorker& worker, const mirvok::session::SessionModel& session,
                    std::string& failure) {
    if (!worker.handle->submit(
            std::make_unique<core::WorkerRequest::SearchLocalMessages>(kTerm, kConversation, 1))) {
        failure = "refused";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (auto event = worker.events.receive_until(deadline)) {
        if (auto* failed = core::as<core::WorkerEvent::OperationFailed>(**event);
            failed && failed->scope == core::OperationScope::LocalMessageSearch) {
            failure = failed->message;
            return false;
        }
        if (auto* found = core::as<core::WorkerEvent::LocalSearchResults>(**event)) {
            return found->has_more && listed_hits(std::move(found->hits), session) ==
                                          core::sdk_migration::kSearchPageSize;
        }
    }
    failure = "no answer";
    return false;
}

void BM_LocalSearchRoad(benchmark::State& state) {
    account_cache();
    core::WorkerBodies bodies;
    // The cache is opened as a sign-in opens it.
    bodies.dispatch = [](core::DispatchContext context) {
        (void)context.local_jobs.send(core::LocalJob{
            core::LocalJob::OpenCache{core::AccountScope{"server", kAccount}, cache_file()}});
        core::run_dispatch_loop(std::move(context));
    };
    core::StartedWorker worker = core::spawn_worker(std::move(bodies), std::nullopt);
    mirvok::session::SessionModel session;
    core::ConversationSummary row;
    row.key = kConversation;
    row.title = "深的群";
    session.conversation_rows.push_back(row);
    // A search that comes before the opening is answered without a cache.
    std::string failure;
    const auto ready_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!search_through(worker, session, failure)) {
        if (failure != core::kLocalCacheUnavailableText ||
            std::chrono::steady_clock::now() > ready_by) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            std::abort();
        }
    }
    timed_reads(state, 1, [&] { return search_through(worker, session, failure); });
    worker.handle.reset();
    if (!worker.threads->wait_until_none(std::chrono::steady_clock::now() +
                                         std::chrono::seconds(10))) {
        std::abort();
    }
}
BENCHMARK(BM_LocalSearchRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_StoreSearch(benchmark::State& state) {
    cache::CacheDb& db = account_cache();
    timed_reads(state, 1, [&] {
        auto found = core::sdk_migration::search_local_messages(db, kConversation, kTerm, 1);
        return found && found->has_more &&
               found->hits.size() == core::sdk_migration::kSearchPageSize;
    });
}
BENCHMARK(BM_StoreSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void count_row(const tazu_message*, void* rows) noexcept {
    ++*static_cast<int*>(rows);
}

// The store library's own search through a store kept open: what the store adds to the raw scan.
void BM_StoreLibrarySearch(benchmark::State& state) {
    cache::CacheDb& db = account_cache();
    auto path = core::sdk_store_path(db, cache_file());
    auto store = path ? core::SdkStore::load(*path) : core::SdkStore::load("");
    if (!store) {
        std::fprintf(stderr, "%s\n", store.error().c_str());
        std::abort();
    }
    timed_reads(state, 1, [&] {
        int rows = 0;
        return store->api().tazu_store_search_text(
                   store->handle(), kConversation.channel_id.c_str(), kConversation.kind, kTerm,
                   static_cast<std::int32_t>(core::sdk_migration::kSearchPageSize + 1), 0,
                   count_row, &rows, nullptr) == TAZU_OK &&
               rows == static_cast<int>(core::sdk_migration::kSearchPageSize + 1);
    });
}
BENCHMARK(BM_StoreLibrarySearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_RawInstr(benchmark::State& state) {
    const fs::path path = mirvok::bench::fresh_file("plain");
    sqlite3* h = nullptr;
    check_sqlite(sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr) == SQLITE_OK,
                 h);
    check_sqlite(sqlite3_exec(h,
                              "CREATE TABLE texts (seq INTEGER PRIMARY KEY, id TEXT, text TEXT);"
                              "BEGIN",
                              nullptr, nullptr, nullptr) == SQLITE_OK,
                 h);
    sqlite3_stmt* fill = nullptr;
    check_sqlite(sqlite3_prepare_v2(h, "INSERT INTO texts VALUES (?1, ?2, ?3)", -1, &fill,
                                    nullptr) == SQLITE_OK,
                 h);
    for (int n = 1; n <= kMessages; ++n) {
        const std::string id = std::to_string(n);
        const std::string text = text_of(n);
        sqlite3_bind_int(fill, 1, n);
        sqlite3_bind_text(fill, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(fill, 3, text.c_str(), -1, SQLITE_TRANSIENT);
        check_sqlite(sqlite3_step(fill) == SQLITE_DONE, h);
        sqlite3_reset(fill);
    }
    sqlite3_finalize(fill);
    check_sqlite(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, h);
    sqlite3_stmt* search = nullptr;
    check_sqlite(sqlite3_prepare_v2(h,
                                    "SELECT seq, id, text FROM texts WHERE instr(text, ?1) > 0"
                                    " ORDER BY seq DESC LIMIT 21",
                                    -1, &search, nullptr) == SQLITE_OK,
                 h);
    timed_reads(state, 1, [&] {
        sqlite3_bind_text(search, 1, kTerm, -1, SQLITE_STATIC);
        std::vector<std::string> texts;
        while (sqlite3_step(search) == SQLITE_ROW) {
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(search, 2)));
            benchmark::DoNotOptimize(sqlite3_column_int64(search, 0));
        }
        sqlite3_reset(search);
        return texts.size() == core::sdk_migration::kSearchPageSize + 1;
    });
    sqlite3_finalize(search);
    sqlite3_close_v2(h);
}
BENCHMARK(BM_RawInstr)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int rc = mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_LocalSearchRoad/min_time:3.000/real_time", "BM_RawInstr/real_time"},
         {"BM_StoreSearch/min_time:3.000/real_time", "BM_RawInstr/real_time"},
         {"BM_StoreLibrarySearch/min_time:3.000/real_time", "BM_RawInstr/real_time"},
         {"BM_LocalSearchRoad/min_time:3.000/real_time",
          "BM_StoreSearch/min_time:3.000/real_time"}});
    std::error_code ec;
    fs::remove_all(mirvok::bench::bench_root(), ec);
    return rc;
}
