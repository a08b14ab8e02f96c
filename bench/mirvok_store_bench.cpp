// A 30-message history page read through SdkStore::visible_history (rows turned into
// messages) against the raw export with a callback that only counts rows, on the same store.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "ratio_reporter.hpp"
#include "testing/temp_dir.hpp"

namespace {

using mirvok::ChatMessage;
using mirvok::ConversationKey;
using mirvok::core::SdkStore;

const ConversationKey kGroup{"bench-group", mirvok::kGroupConversation};
constexpr int kPage = 30;

struct Fixture {
    mirvok::testing::TempDir temp;
    mirvok::testing::ScopedEnv home{"XDG_DATA_HOME", (temp.path() / "home").string()};
    std::optional<SdkStore> store;

    Fixture() {
        auto opened = SdkStore::load((temp.path() / "bench.sqlite3").string());
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().c_str());
            std::abort();
        }
        store.emplace(std::move(*opened));
        std::vector<mirvok::core::sdk_migration::SdkMessageRecord> records;
        for (int i = 1; i <= 200; ++i) {
            ChatMessage m;
            m.conversation = kGroup;
            m.id = std::to_string(1000 + i);
            m.seq = static_cast<std::uint64_t>(i);
            m.sender = i % 2 ? "me" : "u2";
            m.text = "消息正文 " + std::to_string(i) + " with some ordinary text in it";
            m.content_type = 1;
            m.sent_at = 1700000000 + i;
            if (i % 5 == 0) {
                m.attachment = "media/" + std::to_string(i) + ".png";
            }
            records.push_back(*mirvok::core::sdk_migration::build_sdk_message_record(m));
        }
        if (!store->project_confirmed(store->api().tazu_store_project_confirmed, records)) {
            std::abort();
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void count_row(const tazu_message*, void* user_data) {
    ++*static_cast<int*>(user_data);
}

void BM_RawVisibleHistory(benchmark::State& state) {
    SdkStore& store = *fixture().store;
    for (auto _ : state) {
        int rows = 0;
        store.api().tazu_store_visible_history(store.handle(), kGroup.channel_id.c_str(),
                                               kGroup.kind, 0, kPage, count_row, &rows, nullptr);
        if (rows != kPage) {
            state.SkipWithError("short page");
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_RawVisibleHistory);

void BM_SdkStoreVisibleHistory(benchmark::State& state) {
    SdkStore& store = *fixture().store;
    for (auto _ : state) {
        auto page = store.visible_history(store.api().tazu_store_visible_history, kGroup, 0, kPage,
                                          std::string_view("me"));
        if (!page || page->messages.size() != kPage) {
            state.SkipWithError("short page");
        }
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_SdkStoreVisibleHistory);

}  // namespace

int main(int argc, char** argv) {
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_SdkStoreVisibleHistory", "BM_RawVisibleHistory"}});
}
