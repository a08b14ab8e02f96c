// The account's store as the history mirror uses it, against the raw store and cache calls it is
// built on, measured in the same run.
//   build/default/bin/mirvok-history-store-bench
// - Import: import_history_into_sdk of 100,000 cached messages in 50 conversations (a fresh
//   store each run) against raw tazu_store_project_confirmed of the same records in batches of
//   256 into a fresh store. Rates are messages per second; `peak_mib` is the peak resident memory
//   one import added, for 10,000 and for 100,000 messages.
// - Page: a served 30-message page (load_history_page_from_sdk) of a 100,000-message conversation
//   against cache::load_history_page of that page; the counters give each side's p99 in
//   milliseconds.
// - Search: a search page (search_local_messages) against raw tazu_store_search_text with the
//   same query, limit and offset through an open store.
// The protection key and the data lie in a temporary data home, never the user's.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/sdk_migration/history_pages.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "mirvok-core/synced_cache/local_search.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
namespace cache = mirvok::core::cache;
namespace sdk = mirvok::core::sdk_migration;
using mirvok::ChatMessage;
using mirvok::ConversationKey;
using Clock = std::chrono::steady_clock;

// Message i goes to conversation i % 50, so 100,000 messages give 2,000 to each. The import and
// the raw baseline both use this count and so get the same messages.
constexpr int kConversations = 50;
// The last batch may be shorter: 100,000 messages make 390 full batches and one of 160.
constexpr int kBatch = 256;
// messages_of puts everything into this conversation when asked for a single one, and the page and
// search benchmarks read it back by the same key.
const ConversationKey kPageConversation{"deep", 1};

using mirvok::bench::bench_root;
using mirvok::bench::use_bench_protection;

// Unwraps a result by moving the value out. An error is printed and ends the process, so no
// benchmark goes on with a half-built setup.
template <class T>
T must(mirvok::expected<T, std::string> value) {
    if (!value) {
        std::fprintf(stderr, "%s\n", value.error().c_str());
        std::abort();
    }
    return std::move(*value);
}

// The fields follow from the id, so equal calls give equal messages: every third id is sent by
// "me", and sent_at grows by one second per id.
ChatMessage message(const ConversationKey& conversation, int id, int seq) {
    ChatMessage m;
    m.conversation = conversation;
    m.id = std::to_string(id);
    m.seq = static_cast<std::uint64_t>(seq);
    m.sender = id % 3 == 0 ? "me" : "peer";
    m.text = "消息内容 " + std::to_string(id) + " message text of an ordinary length";
    m.sent_at = 1'700'000'000 + id;
    m.content_type = 1;
    return m;
}

// The messages of one account: `count` spread over `conversations`, ids unique in the account.
std::vector<ChatMessage> messages_of(int count, int conversations) {
    std::vector<ChatMessage> all;
    all.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const ConversationKey c = conversations == 1
                                      ? kPageConversation
                                      : ConversationKey{"c" + std::to_string(i % conversations), 1};
        // With 50 conversations, i = 0 gives c0 with id 1 and seq 1, and i = 50 gives c0 again
        // with id 51 and seq 2. Sequences thus run without gaps inside each conversation.
        all.push_back(message(c, i + 1, i / conversations + 1));
    }
    return all;
}

// An account's cache, filled once per run.
cache::CacheDb& account_cache(const std::string& account, int count, int conversations) {
    use_bench_protection();
    // Holds plain pointers that are not deleted, so the returned references stay valid until the
    // process ends.
    static std::map<std::string, cache::CacheDb*> opened;
    if (auto found = opened.find(account); found != opened.end()) {
        return *found->second;
    }
    auto* db = new cache::CacheDb(must(cache::open_database("server", account)));
    const auto all = messages_of(count, conversations);
    // Stores slices of at most 1,000 messages: 10,000 messages take ten calls. The minimum keeps
    // the last slice inside the vector.
    for (std::size_t i = 0; i < all.size(); i += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, all.size() - i);
        if (!cache::store_messages(*db, std::span(all).subspan(i, n))) {
            std::abort();
        }
    }
    opened[account] = db;
    return *db;
}

std::string cache_file() {
    return (bench_root() / "home" / "MIRVOK-DESKTOP" / "chat-dpapi.sqlite3").string();
}

std::string store_file(cache::CacheDb& db) {
    return must(mirvok::core::sdk_store_path(db, cache_file()));
}

// The suffixes are SQLite's write-ahead log and shared-memory files, which belong to the database
// and must go with it. Removing a file that does not exist is no error, so this also works before
// the first import.
void remove_store(const std::string& store) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(store + suffix);
    }
    // Only the last extension is replaced: raw.sqlite3 leads to raw.imported-v4 beside it.
    fs::remove(fs::path(store).replace_extension("imported-v4"));
}

// The account's cache must have been filled by account_cache first. A failed import aborts and so
// never counts as a fast one.
void import_account(const std::string& account) {
    if (auto done = sdk::import_history_into_sdk("server", account, cache_file()); !done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        std::abort();
    }
}

void BM_ImportHistory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string account = "import" + std::to_string(count);
    cache::CacheDb& db = account_cache(account, count, kConversations);
    const std::string store = store_file(db);
    remove_store(store);
    ::malloc_trim(0);
    // This extra import runs before the timed loop, so measuring memory does not affect the rate.
    // The heap is trimmed just before it, because free pages still resident could be reused and
    // would hide part of what the import adds.
    state.counters["peak_mib"] =
        mirvok::bench::peak_added_bytes([&] { import_account(account); }) / (1024.0 * 1024.0);
    for (auto _ : state) {
        // Deleting the previous store is not timed. Without it the second iteration would meet the
        // store the first one filled.
        state.PauseTiming();
        remove_store(store);
        state.ResumeTiming();
        import_account(account);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// The fixed iteration count becomes part of the reported name, as in
// BM_ImportHistory/100000/iterations:2. The pairs in main spell that name out, so both must change
// together.
BENCHMARK(BM_ImportHistory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RawProjectConfirmed(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<sdk::SdkMessageRecord> records;
    for (const ChatMessage& m : messages_of(count, kConversations)) {
        records.push_back(must(sdk::build_sdk_message_record(m)));
    }
    // Views are taken in a second pass, when records no longer grows, so that no reallocation
    // moves a record after its view was made.
    std::vector<tazu_message> views;
    for (const auto& r : records) {
        views.push_back(r.view());
    }
    use_bench_protection();
    auto api = must(mirvok::core::bind_store_library(
        must(mirvok::core::program_sibling_path(mirvok::core::kStoreLibraryFileName))));
    const std::string store_path = (bench_root() / "raw.sqlite3").string();
    for (auto _ : state) {
        state.PauseTiming();
        remove_store(store_path);
        state.ResumeTiming();
        // Opening and closing the store lie inside the timed part, together with all batches.
        // Building the records and loading the library do not.
        tazu_store* store = nullptr;
        if (api.tazu_store_open_protected(store_path.c_str(), &store) != TAZU_OK) {
            std::abort();
        }
        for (std::size_t i = 0; i < views.size(); i += kBatch) {
            const auto n =
                static_cast<std::int32_t>(std::min<std::size_t>(kBatch, views.size() - i));
            if (api.tazu_store_project_confirmed(store, views.data() + i, n) != TAZU_OK) {
                std::abort();
            }
        }
        api.tazu_store_close(store);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawProjectConfirmed)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The deep conversation's account, imported once.
cache::CacheDb& deep_cache() {
    static cache::CacheDb* db = [] {
        cache::CacheDb& filled = account_cache("deep", 100000, 1);
        import_account("deep");
        return &filled;
    }();
    return *db;
}

// Sorts the caller's samples in place and turns seconds into milliseconds. The index is size * 99
// / 100: 200 samples give index 198, the second largest, and 100 give index 99, the largest. No
// samples give 0.
double p99_ms(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() * 99 / 100] * 1000.0;
}

// Each read is timed on its own for the percentile, while the library times the loop as a whole.
// Both page benchmarks come through here and carry the same clock overhead.
template <class Read>
void timed_pages(benchmark::State& state, Read&& read) {
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        read();
        samples.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * 30);
    state.counters["p99_ms"] = p99_ms(samples);
}

void BM_ServedPage(benchmark::State& state) {
    cache::CacheDb& db = deep_cache();
    timed_pages(state, [&] {
        auto page = sdk::load_history_page_from_sdk(db, kPageConversation, 0);
        // A call can succeed and still hold no page, so the result, the page and its length are
        // checked in that order. Both sides insist on 30 messages and thus compare equal work.
        if (!page || !*page || (*page)->messages.size() != 30) {
            std::abort();
        }
        benchmark::DoNotOptimize(page);
    });
}
BENCHMARK(BM_ServedPage)->Unit(benchmark::kMicrosecond);

void BM_CachePage(benchmark::State& state) {
    cache::CacheDb& db = deep_cache();
    timed_pages(state, [&] {
        auto page = cache::load_history_page(db, kPageConversation, 0);
        if (!page || page->size() != 30) {
            std::abort();
        }
        benchmark::DoNotOptimize(page);
    });
}
BENCHMARK(BM_CachePage)->Unit(benchmark::kMicrosecond);

// Eleven of the 100,000 texts contain this: id 9999 and ids 99990 to 99999. That is fewer than the
// 21 rows the raw search asks for.
constexpr const char* kKeyword = "消息内容 9999";

void BM_SearchPage(benchmark::State& state) {
    cache::CacheDb& db = deep_cache();
    for (auto _ : state) {
        auto found = sdk::search_local_messages(db, kPageConversation, kKeyword, 1);
        if (!found || found->hits.empty()) {
            std::abort();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SearchPage)->Unit(benchmark::kMillisecond);

// Called by the store library for a found row. The untyped pointer is the caller's int counter,
// and the message itself is not read.
void count_row(const tazu_message*, void* rows) noexcept {
    ++*static_cast<int*>(rows);
}

void BM_RawSearchText(benchmark::State& state) {
    cache::CacheDb& db = deep_cache();
    // The store path is taken after deep_cache has run the import, so the store is already filled.
    // It is opened once, outside the loop.
    auto store = must(mirvok::core::SdkStore::load(store_file(db)));
    for (auto _ : state) {
        // count_row only adds, so the counter starts again at zero for each search. Otherwise an
        // empty result would go unnoticed after the first iteration.
        int rows = 0;
        if (store.api().tazu_store_search_text(store.handle(), kPageConversation.channel_id.c_str(),
                                               kPageConversation.kind, kKeyword, 21, 0, count_row,
                                               &rows, nullptr) != TAZU_OK ||
            rows == 0) {
            std::abort();
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSearchText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // In each pair the measured side comes first and its baseline second. The strings must equal
    // the registered names with their suffixes.
    const int rc = mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_ImportHistory/100000/iterations:2", "BM_RawProjectConfirmed/100000/iterations:2"},
         {"BM_ServedPage", "BM_CachePage"},
         {"BM_SearchPage", "BM_RawSearchText"}});
    std::error_code ec;
    // The error code overload keeps a failed cleanup from throwing, and the exit code stays that
    // of the run.
    fs::remove_all(bench_root(), ec);
    return rc;
}
