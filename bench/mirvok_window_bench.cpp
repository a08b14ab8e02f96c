// A burst of 10,000 received messages through the window's real pump and event frame into an
// offscreen ChatWindow (its real reducer) on a fake worker, against `SessionModel::apply_event`
// on the same events. The burst is sent and moved by the pump's thread before the UI loop runs
// (as when the window is busy); the window's run also reports its syncs per burst. Both are
// timed by the wall clock, interleaved with --benchmark_enable_random_interleaving.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-core/worker/event.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "ratio_reporter.hpp"
#include "testing/fake_worker.hpp"

namespace {

using mirvok::ChatMessage;
using mirvok::ConversationKey;
using mirvok::core::WorkerEvent;
using mirvok::session::SessionModel;

constexpr std::size_t kBurst = 10'000;
const ConversationKey kOpen{"open-conversation", mirvok::kPersonConversation};

// Signed in with the open conversation listed.
void prepare(SessionModel& model) {
    model = SessionModel{};
    model.own_user_id = "me";
    model.open_conversation = kOpen;
    mirvok::core::ConversationSummary row;
    row.key = kOpen;
    model.conversation_rows.push_back(row);
}

std::vector<mirvok::core::EventPtr> burst() {
    std::vector<mirvok::core::EventPtr> events;
    events.reserve(kBurst);
    for (std::size_t i = 1; i <= kBurst; ++i) {
        ChatMessage m;
        m.conversation = kOpen;
        m.id = std::to_string(1'000'000'000'000 + i);
        m.seq = i;
        m.sender = "peer-user";
        m.text = "message number " + std::to_string(i);
        m.content_type = 1;
        m.sent_at = static_cast<std::int64_t>(1'700'000'000 + i);
        events.push_back(std::make_unique<WorkerEvent::MessageReceived>(std::move(m)));
    }
    return events;
}

void BM_ReducerBaseline(benchmark::State& state) {
    SessionModel model;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(model);
        auto events = burst();
        state.ResumeTiming();
        for (auto& event : events) {
            model.apply_event(std::move(event), false);
        }
        benchmark::DoNotOptimize(model.stored_messages);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBurst));
}
// Wall time for both: the pump's work runs partly on its own thread.
BENCHMARK(BM_ReducerBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PumpAndFrame(benchmark::State& state) {
    auto fake = std::make_shared<mirvok::testing::FakeWorkerFactory>();
    auto factory = std::make_shared<const mirvok::window::WorkerFactory>([fake] { return (*fake)(); });
    mirvok::window::MainWindow window;
    window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
    mirvok::window::ChatWindow& chat = *window.chat();
    chat.set_foreground_test([] { return false; });
    mirvok::core::EventSender& sender = fake->last_events();
    std::uint64_t syncs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(chat.session);
        auto events = burst();
        QCoreApplication::processEvents();
        const std::uint64_t before = chat.sync_count();
        state.ResumeTiming();
        for (auto& event : events) {
            (void)sender.try_send(std::move(event));
        }
        // The burst is queued before the UI thread takes any of it.
        while (chat.pump_waiting() < kBurst) {
            std::this_thread::yield();
        }
        const auto& list = chat.session.stored_messages[kOpen];
        while (list.size() < kBurst || chat.sync_count() == before) {
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        QCoreApplication::processEvents();
        syncs += chat.sync_count() - before;
        fake->last().clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBurst));
    state.counters["syncs_per_burst"] =
        static_cast<double>(syncs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PumpAndFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    mirvok::components::init_component_kit(app);
    mirvok::components::apply_appearance(false);
    return mirvok::bench::run_with_ratios(argc, argv, {{"BM_PumpAndFrame/real_time", "BM_ReducerBaseline/real_time"}});
}
