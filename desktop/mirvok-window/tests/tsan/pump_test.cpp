// The event pump: order and batching, the end of the worker's queue during and after a restore,
// a closed window and a dropped record, and events sent from another thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include <chrono>
#include <thread>

#include "../window_fixture.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window::test {
namespace {

// Answer i pairs reply text "n<i>" with callback "b<i>": bot_answer(3) carries "n3" and "b3",
// matching what expect_bot_presses registers and numbered expects.
core::EventPtr bot_answer(int i) {
    return std::make_unique<WorkerEvent::BotButtonAnswered>(1, "n" + std::to_string(i),
                                                            "b" + std::to_string(i));
}

QStringList numbered(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out << QString("n%1").arg(i);
    }
    return out;
}

// Registers "b0" up to count - 1 as pending presses for the answers to meet. A failed ASSERT here
// leaves only this helper, not the calling test.
void expect_bot_presses(ChatWindow& chat, int count) {
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(chat.session.begin_bot_callback("b" + std::to_string(i)));
    }
}

TEST(Pump, QueuedEventsAreAppliedInOrderInOneTurnWithOneSync) {
    WindowFixture f;
    ChatWindow& chat = f.open();
    expect_bot_presses(chat, 10);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(f.fake->last_events().try_send(bot_answer(i)));
    }
    // Read before the loop turns again, so syncs from opening the window are not counted.
    const std::uint64_t syncs = chat.sync_count();
    // The pump thread may take them in more than one batch; the UI loop does not run until all
    // ten wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeps instead of calling run_until, which would turn the loop and apply early arrivals. The
    // deadline turns a stuck pump into a failure at the next assert.
    while (chat.pump_waiting() < 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(chat.pump_waiting(), 10u);
    // Waits for any reply, not for ten: waiting for ten would also pass if the events were spread
    // over several turns.
    ASSERT_TRUE(run_until([&] { return !bot_reply_texts(*f.window).isEmpty(); }));
    // The turn that applied the first applied them all.
    EXPECT_EQ(bot_reply_texts(*f.window), numbered(10));
    // The result may be ignored, since a missing sync fails the count below; the brief run after
    // it gives a surplus sync time to show.
    run_until([&] { return chat.sync_count() > syncs; });
    run_briefly();
    EXPECT_EQ(chat.sync_count(), syncs + 1);
    EXPECT_TRUE(chat.pump_running());
}

TEST(Pump, WorkerGoneDuringRestoreStopsTheSignIn) {
    WindowFixture f;
    ChatWindow& chat = f.open(true);
    // Set so that its clearing is really tested; it would otherwise be empty from the start.
    chat.features().conversations.pending_toast_activation = PendingToastActivation{kMe, kPeer};
    ASSERT_FALSE(f.window->isVisible());
    f.fake->last_events().close();

    ASSERT_TRUE(run_until([&] { return !chat.pump_running(); }));
    EXPECT_EQ(chat.session.status_text, "登录服务已停止，请重新启动客户端");
    EXPECT_TRUE(chat.features().login.login.service_stopped);
    EXPECT_FALSE(chat.session_restore_pending);
    EXPECT_FALSE(chat.features().conversations.pending_toast_activation);
    // Visibility and size are awaited together, so the centre below is measured on the final
    // geometry.
    ASSERT_TRUE(
        run_until([&] { return f.window->isVisible() && f.window->size() == QSize(384, 450); }));
    const QRect work = f.window->screen()->availableGeometry();
    // Integer centres may be off by one on each axis, which adds up to a Manhattan length of 2.
    EXPECT_LE((f.window->frameGeometry().center() - work.center()).manhattanLength(), 2);
}

TEST(Pump, WorkerGoneAfterTheRestoreEndedChangesNothing) {
    WindowFixture f;
    ChatWindow& chat = f.open(true);
    // With the restore ended first, the same queue closure that stops the sign-in in the test
    // above must leave no trace.
    chat.end_session_restore();
    EXPECT_FALSE(chat.session_restore_pending);
    f.fake->last_events().close();
    ASSERT_TRUE(run_until([&] { return !chat.pump_running(); }));
    run_briefly();
    EXPECT_EQ(chat.session.status_text, "");
    EXPECT_FALSE(chat.features().login.login.service_stopped);
    EXPECT_FALSE(f.window->isVisible());
}

TEST(Pump, ClosedWindowDropsQueuedEvents) {
    // Otherwise closing the only visible window would ask the application to quit while the test
    // still needs its loop.
    QApplication::setQuitOnLastWindowClosed(false);
    WindowFixture f;
    ChatWindow& chat = f.open(true);
    expect_bot_presses(chat, 3);
    // Opened with a restore pending, the window is still hidden, so it is shown to make the close
    // a real one.
    f.window->show();
    ASSERT_TRUE(f.window->close());
    // No loop turn has run since the close, and the queue still accepts events; it is closed only
    // once the pump ends.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.fake->last_events().try_send(bot_answer(i)));
    }
    ASSERT_TRUE(run_until([&] { return !chat.pump_running(); }));
    run_briefly();
    EXPECT_TRUE(bot_reply_texts(*f.window).isEmpty());
    // All three presses are still waiting, so no answer reached the session even without showing a
    // text.
    EXPECT_EQ(chat.session.notice_state.pending_bot_callbacks.size(), 3u);
    // The restore was still pending, but no window shows the record: no closing step.
    EXPECT_EQ(chat.session.status_text, "");
    EXPECT_FALSE(chat.features().login.login.service_stopped);
    // The worker's queue is closed behind the pump.
    EXPECT_TRUE(f.fake->last_events().is_closed());
}

TEST(Pump, DroppedRecordEndsThePumpWithoutClosingStep) {
    WindowFixture f;
    ChatWindow& chat = f.open(true);
    expect_bot_presses(chat, 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.fake->last_events().try_send(bot_answer(i)));
    }
    (void)chat;
    // From here on chat must not be used; the checks go through the window and the fake worker.
    // The queue has to be closed at once, before any loop turn.
    f.window->install_chat(nullptr);
    EXPECT_TRUE(f.fake->last_events().is_closed());
    EXPECT_FALSE(f.fake->last_events().try_send(bot_answer(3)));
    run_briefly();
    EXPECT_TRUE(bot_reply_texts(*f.window).isEmpty());
    EXPECT_FALSE(f.window->isVisible());
}

TEST(Pump, EventsFromAnotherThreadKeepTheirOrder) {
    WindowFixture f;
    ChatWindow& chat = f.open();
    constexpr int kCount = 60;
    expect_bot_presses(chat, kCount);
    core::EventSender sender = f.fake->last_events();
    std::thread producer([sender]() mutable {
        for (int i = 0; i < kCount; ++i) {
            (void)sender.try_send(bot_answer(i));
            // Yields at 0, 7, 14 and so on up to 56, nine times, giving the pump chances to take
            // events between sends.
            if (i % 7 == 0) {
                std::this_thread::yield();
            }
        }
    });
    // Kept in a variable and asserted after the join: an ASSERT returning early would destroy a
    // joinable thread and terminate the process.
    const bool all = run_until([&] { return bot_reply_texts(*f.window).size() == kCount; });
    producer.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(bot_reply_texts(*f.window), numbered(kCount));
}

}  // namespace
}  // namespace mirvok::window::test
