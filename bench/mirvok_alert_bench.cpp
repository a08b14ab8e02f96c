// The new-message alert's decision over a batch of 256 received messages into a conversation of
// 50,000 held ones (every message alerts: from someone else, unread, not muted, new; the window
// not in front, so each builds its notice, and the sound is throttled after the first), against
// the raw hash lookups of the same ids and seqs in sets of the held ones. Both report messages
// per second; the ratio is the alert's rate over the lookups'.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "ratio_reporter.hpp"
#include "testing/fake_worker.hpp"

namespace {

using mirvok::ChatMessage;
using mirvok::ConversationKey;
using mirvok::core::WorkerEvent;

// The held messages take seqs 1 to 50,000 and the batch takes 50,001 to 50,256, so no batch
// message shares an id or a seq with a held one.
constexpr std::size_t kHeld = 50'000;
constexpr std::size_t kBatch = 256;
const ConversationKey kConversation{"bench-peer", mirvok::kPersonConversation};

// Starts nothing: the bench times the decision, not a player.
class SilentPlayer final : public mirvok::window::SoundPlayer {
  public:
    // An empty expected<void, ...> is the success value, so a caller sees a sound that started.
    mirvok::expected<void, std::string> start(const std::filesystem::path&) override { return {}; }
    void stop() override {}
};

// The id and the seq both come from the one number, so messages with different numbers differ in
// both, and neither lookup can hit by accident.
ChatMessage message_number(std::uint64_t seq) {
    ChatMessage m;
    m.conversation = kConversation;
    m.sender = "bench-peer-user";
    m.id = "server-message-" + std::to_string(seq);
    m.seq = seq;
    m.content_type = 1;
    m.text = "text";
    return m;
}

std::vector<mirvok::core::EventPtr> incoming_batch() {
    std::vector<mirvok::core::EventPtr> events;
    for (std::uint64_t seq = kHeld + 1; seq <= kHeld + kBatch; ++seq) {
        events.push_back(std::make_unique<WorkerEvent::MessageReceived>(message_number(seq)));
    }
    return events;
}

// Everything up to the loop is untimed setup that makes the batch eligible for an alert; the count
// after the loop proves that it was.
void BM_AlertDecisions(benchmark::State& state) {
    auto workers = std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;
    window.install_chat(std::make_unique<mirvok::window::ChatWindow>(
        window,
        std::make_shared<const mirvok::window::WorkerFactory>([workers] { return (*workers)(); }),
        false));
    mirvok::window::ChatWindow& chat = *window.chat();
    // The window counts as being in the background, whatever the platform would report.
    chat.set_foreground_test([] { return false; });
    chat.session.own_user_id = "bench-me";
    // The conversation under test is the last of 20 rows, so a search from the front passes 19
    // others first.
    for (int i = 0; i < 20; ++i) {
        chat.session.conversation_rows.emplace_back().key =
            i == 19 ? kConversation : ConversationKey{"other-" + std::to_string(i), 1};
    }
    // Read up to 10 while the batch starts at 50,001, so the whole batch is unread.
    chat.session.read_cursors[kConversation] = 10;
    auto& held = chat.session.stored_messages[kConversation];
    for (std::uint64_t seq = 1; seq <= kHeld; ++seq) {
        held.push_back(message_number(seq));
    }
    mirvok::window::IncomingAlert& alert = chat.features().incoming_alert;
    alert.sound =
        mirvok::window::MessageSound::load(std::nullopt, std::make_unique<SilentPlayer>());
    // The same events serve all iterations. They stay new because the loop never adds them to the
    // stored messages.
    const std::vector<mirvok::core::EventPtr> events = incoming_batch();
    (void)alert.play_sound_for_incoming_message(chat.session, *events.front());  // builds the index
    // Counting starts after the warm-up call above, whose notice must not enter the total.
    std::size_t notices = 0;
    for (auto _ : state) {
        for (const mirvok::core::EventPtr& event : events) {
            auto notice = alert.play_sound_for_incoming_message(chat.session, *event);
            notices += notice.has_value();
            benchmark::DoNotOptimize(notice);
        }
    }
    // Three iterations must give 3 × 256 = 768 notices. Any other total means that a cheaper path
    // was timed, so the run is reported as an error.
    if (notices != state.iterations() * kBatch) {
        state.SkipWithError("a message did not alert");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_AlertDecisions);

// The sets are filled before the loop, so only the lookups are timed, on the same batch as the
// alert's.
void BM_RawLookupsBaseline(benchmark::State& state) {
    std::unordered_set<std::string> ids;
    std::unordered_set<std::uint64_t> seqs;
    for (std::uint64_t seq = 1; seq <= kHeld; ++seq) {
        ChatMessage m = message_number(seq);
        ids.insert(m.id);
        seqs.insert(m.seq);
    }
    const std::vector<mirvok::core::EventPtr> events = incoming_batch();
    std::size_t fresh = 0;
    for (auto _ : state) {
        for (const mirvok::core::EventPtr& event : events) {
            const ChatMessage& m = mirvok::core::as<WorkerEvent::MessageReceived>(*event)->message;
            // A batch message is in neither set, so the id misses and the seq is looked up too:
            // two lookups a message, with no short cut.
            const bool held = ids.contains(m.id) || seqs.contains(m.seq);
            fresh += !held;
            benchmark::DoNotOptimize(held);
        }
    }
    benchmark::DoNotOptimize(fresh);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_RawLookupsBaseline);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is constructed, so it must be set before
    // that. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    mirvok::components::init_component_kit(app);
    mirvok::components::apply_appearance(false);
    // The names must match the registered benchmarks: the measured one first, then its baseline.
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_AlertDecisions", "BM_RawLookupsBaseline"}});
}
