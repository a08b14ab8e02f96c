// The window's avatar fetching on a fake worker that refuses every request, offscreen: a forced
// scheduling pass over 2,000 listed conversations, 2,000 contacts and a 500-member open group
// (every avatar cached, so each key is looked up and queued once) against the same keys looked up
// in and inserted into plain `unordered_set`s; and 200 fetch results (event 39, a 256 × 256 PNG
// each) through the window's event frame into its avatar cache against `QImageReader` decoding
// the same bytes into pictures kept as long.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "ratio_reporter.hpp"
#include "testing/encoded_images.hpp"
#include "testing/fake_worker.hpp"

namespace {

using mirvok::ConversationKey;
using mirvok::core::WorkerEvent;

constexpr int kListed = 2'000;
constexpr int kContacts = 2'000;
constexpr int kMembers = 500;
constexpr int kResults = 200;
constexpr int kSide = 256;
const ConversationKey kGroup{"open-group", mirvok::kGroupConversation};

// Callers pass a different prefix for each source ("c", "d", "m", "r"), so the same number in two
// sources never gives the same key.
ConversationKey person(const std::string& prefix, int i) {
    return {prefix + std::to_string(i), mirvok::kPersonConversation};
}

// A signed-in window on a worker that refuses everything, with its sources filled.
struct AvatarRig {
    std::shared_ptr<mirvok::testing::FakeWorkerFactory> fake =
        std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;

    AvatarRig() {
        // Set before the chat window is installed, so that it is in place before the window can
        // ask for a worker.
        fake->next_script.refuse_all = true;
        auto factory =
            std::make_shared<const mirvok::window::WorkerFactory>([f = fake] { return (*f)(); });
        window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
        chat().set_foreground_test([] { return false; });
        mirvok::session::SessionModel& session = chat().session;
        session.own_user_id = "me";
        session.open_conversation = kGroup;
        for (int i = 0; i < kListed; ++i) {
            mirvok::core::ConversationSummary row;
            // Every fourth row is a group: 500 groups and 1,500 people.
            row.key = i % 4 == 0
                          ? ConversationKey{"g" + std::to_string(i), mirvok::kGroupConversation}
                          : person("c", i);
            session.conversation_rows.push_back(std::move(row));
        }
        for (int i = 0; i < kContacts; ++i) {
            mirvok::core::DirectoryEntry entry;
            entry.key = person("d", i);
            session.directory_entries.push_back(std::move(entry));
        }
        std::vector<mirvok::core::DirectoryEntry>& members = session.group_members[kGroup];
        for (int i = 0; i < kMembers; ++i) {
            mirvok::core::DirectoryEntry member;
            member.key = person("m", i);
            // Members 0, 10, 20 and so on are suspended. As m0 is one of them, the first eight
            // that qualify are m1 to m8, and the skip is exercised at once.
            member.suspended = i % 10 == 0;
            members.push_back(std::move(member));
        }
    }
    mirvok::window::ChatWindow& chat() { return *window.chat(); }
    mirvok::window::AvatarFetching& avatars() { return chat().features().avatar_fetching; }

    // The keys a pass walks, in its order.
    std::vector<ConversationKey> walked() {
        // Own avatar, open group, listed conversations, contacts, then members.
        // BM_ForcedAvatarPass fills the cache from this list and BM_KeySetBaseline runs on it, so
        // it has to follow the order and the member limit of the real pass.
        const mirvok::session::SessionModel& session = chat().session;
        std::vector<ConversationKey> keys{{"me", mirvok::kPersonConversation}, kGroup};
        for (const auto& row : session.conversation_rows) {
            keys.push_back(row.key);
        }
        for (const auto& entry : session.directory_entries) {
            keys.push_back(entry.key);
        }
        // The first 8 members that are not blacklisted.
        for (const auto& member : session.group_members.at(kGroup)) {
            // The full length is 2 + 2,000 + 2,000 + 8 = 4,010. The test works on the total size
            // because the rows and contacts above are added without a filter; filtering them would
            // let in more members.
            if (keys.size() == 2 + kListed + kContacts + 8) {
                break;
            }
            if (!member.suspended) {
                keys.push_back(member.key);
            }
        }
        return keys;
    }
};

// Times the scheduling alone: the cache is filled beforehand, and what one pass leaves behind is
// removed before the next.
void BM_ForcedAvatarPass(benchmark::State& state) {
    AvatarRig rig;
    mirvok::window::AvatarFetching& avatars = rig.avatars();
    // One tiny picture serves all entries. QImage shares its pixels between copies, so 4,010
    // entries cost little memory.
    const QImage picture = mirvok::testing::filled(4, 4, Qt::red);
    for (const ConversationKey& key : rig.walked()) {
        avatars.cache[key] = mirvok::window::AvatarEntry{"1", picture, {}};
    }
    std::size_t queued = 0;
    for (auto _ : state) {
        // The resets are not timed. Without them a pass would start with the keys that the one
        // before had queued, and would measure different work.
        state.PauseTiming();
        avatars.fetch_queue.clear();
        avatars.stale.clear();
        rig.fake->last().clear();
        state.ResumeTiming();
        avatars.schedule_avatar_fetches(true);
        queued = avatars.fetch_queue.size();
    }
    // The queue length after the last pass, shown beside the baseline's counter of the same name
    // so that a difference in the work done is visible.
    state.counters["queued"] = static_cast<double>(queued);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rig.walked().size()));
}
BENCHMARK(BM_ForcedAvatarPass)->Unit(benchmark::kMicrosecond);

// The same keys through plain sets. They are all distinct and all cached, so its queue ends with
// 4,010 keys.
void BM_KeySetBaseline(benchmark::State& state) {
    AvatarRig rig;
    const std::vector<ConversationKey> keys = rig.walked();
    const std::unordered_set<ConversationKey> cached(keys.begin(), keys.end());
    std::size_t queued = 0;
    for (auto _ : state) {
        // Built inside the timed loop on purpose of the comparison: the copy of all keys, the set
        // of keys seen and the queue start afresh in each iteration.
        std::unordered_set<ConversationKey> stale(cached.begin(), cached.end());
        std::unordered_set<ConversationKey> pass;
        std::vector<ConversationKey> queue;
        for (const ConversationKey& key : keys) {
            // insert(...).second is true only for a key's first appearance, so a repeated key
            // would be queued once. As all keys are cached, the lookup in `stale` is never
            // reached.
            if ((cached.contains(key) || stale.contains(key)) && pass.insert(key).second) {
                queue.push_back(key);
            }
        }
        queued = queue.size();
        benchmark::DoNotOptimize(queue.data());
    }
    state.counters["queued"] = static_cast<double>(queued);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_KeySetBaseline)->Unit(benchmark::kMicrosecond);

// 200 distinct noisy pictures, so no decode is trivially small.
std::vector<mirvok::Bytes> avatar_pngs() {
    std::vector<mirvok::Bytes> pngs;
    for (int n = 0; n < kResults; ++n) {
        QImage image(kSide, kSide, QImage::Format_RGB32);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // The mask keeps each channel within 0 to 255. For n = 1, x = 10, y = 3 the colour
                // is (71, 49, 9). The top left pixel's red is n itself, so no two of the 200
                // pictures are equal.
                image.setPixel(x, y,
                               qRgb((x * 7 + n) & 255, (y * 13 + x * n) & 255, (x ^ y) & 255));
            }
        }
        const QByteArray png = mirvok::testing::encode_image(image, "png");
        pngs.emplace_back(png.begin(), png.end());
    }
    return pngs;
}

// Feeds finished fetches through the window's own event entry point, so the time covers the
// handling of the event as well as the picture.
void BM_AvatarResults(benchmark::State& state) {
    AvatarRig rig;
    const std::vector<mirvok::Bytes> pngs = avatar_pngs();
    bool restoring = false;
    std::size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied so that an iteration stores all 200 pictures anew instead of replacing those of
        // the one before.
        rig.avatars().cache.clear();
        std::vector<mirvok::core::EventPtr> events;
        for (int i = 0; i < kResults; ++i) {
            // Each result is given a request in flight to answer, as it would have after a real
            // fetch. The events are rebuilt for each iteration because the timed loop moves them
            // away.
            rig.avatars().requests_in_flight.insert(person("r", i));
            events.push_back(std::make_unique<WorkerEvent::AvatarUpdated>(
                person("r", i), mirvok::core::AvatarImage{"2", pngs[i]}));
        }
        state.ResumeTiming();
        for (auto& event : events) {
            rig.chat().apply_session_event(std::move(event), restoring);
        }
        // Should read 200, one entry for each result; a lower number shows that some were not
        // stored and that the timing covers less work.
        stored = rig.avatars().cache.size();
    }
    state.counters["stored"] = static_cast<double>(stored);
    state.SetItemsProcessed(state.iterations() * kResults);
}
BENCHMARK(BM_AvatarResults)->Unit(benchmark::kMillisecond);

void BM_ImageReaderBaseline(benchmark::State& state) {
    const std::vector<mirvok::Bytes> pngs = avatar_pngs();
    // Kept, as the cache keeps its pictures: both runs touch fresh pages for every picture.
    std::vector<QImage> kept;
    // Reserved up front, so that the vector does not grow while the decoding is timed.
    kept.reserve(pngs.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The old pictures are freed outside the timing.
        kept.clear();
        state.ResumeTiming();
        for (const mirvok::Bytes& png : pngs) {
            QByteArray bytes(reinterpret_cast<const char*>(png.data()),
                             static_cast<qsizetype>(png.size()));
            QBuffer buffer(&bytes);
            // The buffer is not opened here: QImageReader opens a closed device for reading
            // itself.
            QImageReader reader(&buffer);
            kept.push_back(reader.read());
            benchmark::DoNotOptimize(kept.back().constBits());
        }
    }
    state.SetItemsProcessed(state.iterations() * kResults);
}
BENCHMARK(BM_ImageReaderBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be set before the QApplication is constructed, which is when Qt chooses its
        // platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    mirvok::components::init_component_kit(app);
    mirvok::components::apply_appearance(false);
    // Two independent pairs, each with the measured benchmark first. The names carry no suffix
    // because these benchmarks are registered without UseRealTime.
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_ForcedAvatarPass", "BM_KeySetBaseline"},
                                           {"BM_AvatarResults", "BM_ImageReaderBaseline"}});
}
