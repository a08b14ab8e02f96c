// The contacts list of 10,000 entries (3,000 with presence, sorted by last online time, CJK and
// Latin names, a tenth of them groups), part of mirvok-window-bench: one filter keystroke (the
// match, the sort keys, the sort and the rows in view bound again) against lower-casing the same
// names and std::stable_sort of the same keys; and 100 wheel steps with the viewport rendered
// into a QImage after each (the p99 frame as a counter).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "list_frames.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/directory/directory_list.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/fake_worker.hpp"

namespace {

constexpr std::size_t kDirectoryEntries = 10'000;
constexpr std::size_t kWithPresence = 3'000;
constexpr int kDirectorySteps = 100;
const QSize kDirectoryViewport(320, 640);

struct DirectoryRig {
    std::shared_ptr<mirvok::testing::FakeWorkerFactory> fake =
        std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;
    std::unique_ptr<mirvok::window::DirectoryList> list;
    QImage image{kDirectoryViewport, QImage::Format_ARGB32_Premultiplied};

    DirectoryRig() {
        auto factory =
            std::make_shared<const mirvok::window::WorkerFactory>([f = fake] { return (*f)(); });
        window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
        chat().session.own_user_id = "me";
        static const char* const kNames[] = {"张伟",  "Abby Chen", "李娜",    "Gabriel", "王芳",
                                             "Émile", "刘洋",      "bob lee", "陈静",    "Nina"};
        for (std::size_t i = 0; i < kDirectoryEntries; ++i) {
            const bool group = i % 10 == 9;
            mirvok::core::DirectoryEntry entry;
            entry.key =
                ConversationKey{"d" + std::to_string(i),
                                group ? mirvok::kGroupConversation : mirvok::kPersonConversation};
            entry.name = std::string(kNames[i % 10]) + " " + std::to_string(i * 7919 % 10'000);
            chat().session.directory_entries.push_back(entry);
            if (!group && chat().session.presence.size() < kWithPresence) {
                chat().session.presence[entry.key.channel_id] = mirvok::core::ContactPresence{
                    entry.key.channel_id, i % 3 == 0, static_cast<std::int64_t>(1'700'000'000 + i)};
            }
        }
        chat().features().directory.last_online_sort = true;
        list = std::make_unique<mirvok::window::DirectoryList>(chat(), chat().features().directory);
        list->resize(kDirectoryViewport);
        list->show();
        QCoreApplication::processEvents();
        sync("");
        QCoreApplication::processEvents();
    }
    mirvok::window::ChatWindow& chat() { return *window.chat(); }
    void sync(const QString& filter) {
        const std::string query = mirvok::window::directory_query(filter);
        const auto& session = chat().session;
        const mirvok::window::DirectoryMatches matches = mirvok::window::match_directory(
            session.directory_entries, session.presence,
            mirvok::window::MatchRules{.query = query, .last_online_sort = true});
        list->sync(mirvok::window::shown_directory(session.directory_entries, matches, false),
                   false);
    }
    void render() { mirvok::bench::render_viewport(*list, image); }
};

DirectoryRig& directory_rig() {
    static DirectoryRig* shared = new DirectoryRig();
    return *shared;
}

// A space typed into the filter keeps every entry (it trims to nothing): the keystroke that
// sorts the most keys.
void BM_DirectoryFilterKeystroke(benchmark::State& state) {
    DirectoryRig& r = directory_rig();
    r.list->set_scroll_y(0);
    for (auto _ : state) {
        r.sync(QStringLiteral(" "));
        benchmark::DoNotOptimize(r.list->shown()->size());
    }
    state.counters["shown"] = static_cast<double>(r.list->shown()->size());
    r.sync(QString());
}
BENCHMARK(BM_DirectoryFilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lower-casing every name as the match does, and the stable sort of keys built from them.
void BM_DirectoryLowerAndSortBaseline(benchmark::State& state) {
    DirectoryRig& r = directory_rig();
    const auto& entries = r.chat().session.directory_entries;
    for (auto _ : state) {
        std::vector<mirvok::window::DirectorySortKey> keys;
        keys.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const QByteArray lowered = QString::fromUtf8(entries[i].name).toLower().toUtf8();
            keys.push_back(mirvok::window::DirectorySortKey{
                .kind = entries[i].key.kind,
                .presence = std::nullopt,
                .name = std::string(lowered.constData(), static_cast<std::size_t>(lowered.size())),
                .position = static_cast<std::uint32_t>(i)});
        }
        std::ranges::stable_sort(keys, mirvok::window::directory_key_before);
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_DirectoryLowerAndSortBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectoryWheelFrames(benchmark::State& state) {
    DirectoryRig& r = directory_rig();
    std::vector<double> frames;
    for (auto _ : state) {
        mirvok::bench::timed_wheel_steps(state, *r.list, r.image, kDirectorySteps, frames);
    }
    state.counters["p99_frame_ms"] = mirvok::bench::p99_ms(frames);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kDirectorySteps);
}
BENCHMARK(BM_DirectoryWheelFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
