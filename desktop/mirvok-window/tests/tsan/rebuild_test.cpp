// Signing out or an expired session rebuilds the record on a fresh worker: the old worker stops
// first, the old pump's queued events are never applied, the tray hook and the selected line
// carry over, and the old record is gone once control is back in the loop.
#include <gtest/gtest.h>

#include <QPointer>

#include "../window_fixture.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window::test {
namespace {

struct RebuildFixture : WindowFixture {
    // For each factory call: how many shutdowns the previous worker had seen by then.
    std::vector<std::size_t> shutdowns_at_call;
    RebuildFixture() {
        factory = std::make_shared<const WorkerFactory>([this] {
            shutdowns_at_call.push_back(fake->calls() == 0 ? 0 : fake->last().shutdowns);
            return (*fake)();
        });
    }
};

TEST(Rebuild, ExpiryKeepsTheLineAndTheTrayHook) {
    RebuildFixture f;
    ChatWindow& first = f.open();
    f.window->show();
    f.sign_in({kPeer});
    first.features().login.login.lines = {"https://one.example/v1", "https://two.example/v1"};
    first.features().login.login.probes.assign(2, LineProbeState{});
    first.features().login.login.selected = 1;
    int hook_calls = 0;
    std::uint64_t told = 0;
    first.tray_hook = [&](std::uint64_t total) {
        ++hook_calls;
        told = total;
        return true;
    };
    const QPointer<ChatWindow> old(&first);
    const NotificationTokenRef old_token = first.features().conversations.notification_token;

    // The expiry and two events queued behind it on the old worker.
    ASSERT_TRUE(f.fake->events(0).try_send(std::make_unique<WorkerEvent::SessionExpired>()));
    ASSERT_TRUE(
        f.fake->events(0).try_send(std::make_unique<WorkerEvent::RealtimeUnavailable>(true)));
    ASSERT_TRUE(f.fake->events(0).try_send(
        std::make_unique<WorkerEvent::LineConfirmed>("https://x.example/v1")));
    ASSERT_TRUE(run_until([&] { return f.fake->calls() == 2 && old.isNull(); }));

    EXPECT_EQ(f.shutdowns_at_call, (std::vector<std::size_t>{0, 1}));
    ChatWindow& next = f.chat();
    EXPECT_NE(&next, old.data());
    ASSERT_TRUE(next.features().conversations.notification_token);
    EXPECT_NE(next.features().conversations.notification_token,
              old_token);  // toasts of the old record no longer activate
    EXPECT_EQ(next.session.status_text, "登录已失效，请重新登录");
    EXPECT_TRUE(next.session.own_user_id.empty());
    ASSERT_LT(next.features().login.login.selected, next.features().login.login.lines.size());
    EXPECT_EQ(next.features().login.login.lines[next.features().login.login.selected],
              "https://two.example/v1");
    // Nothing queued behind the expiry reached either record.
    EXPECT_FALSE(next.features().account.connection.server_sync_suspended);
    EXPECT_EQ(std::ranges::count(next.features().login.login.lines, "https://x.example/v1"), 0);
    EXPECT_TRUE(run_until([&] { return f.window->size() == QSize(384, 450); }));
    // One view in the window: the new record's.
    EXPECT_EQ(f.window->findChildren<QWidget*>(QStringLiteral("chat-window")).size(), 1);
    EXPECT_TRUE(next.pump_running());

    // The hook answers for the new record.
    ASSERT_TRUE(next.tray_hook);
    next.session.own_user_id = kMe;
    core::ConversationSummary row;
    row.key = kGroup;
    row.unread = 7;
    next.session.conversation_rows.push_back(row);
    next.hide_to_tray();
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(told, 7u);
    EXPECT_FALSE(f.window->isVisible());
}

TEST(Rebuild, SignOutHasNoStatusText) {
    RebuildFixture f;
    ChatWindow& first = f.open();
    f.sign_in();
    const QPointer<ChatWindow> old(&first);
    ASSERT_TRUE(f.fake->events(0).try_send(std::make_unique<WorkerEvent::LoggedOut>()));
    ASSERT_TRUE(run_until([&] { return f.fake->calls() == 2 && old.isNull(); }));
    EXPECT_EQ(f.fake->worker(0).shutdowns, 1u);
    EXPECT_EQ(f.chat().session.status_text, "");
    EXPECT_FALSE(f.chat().tray_hook);
    // The new worker is the one the new record talks to.
    f.fake->worker(1).clear();
    f.chat().session.own_user_id = kMe;
    f.chat().run_status_tick();
    EXPECT_EQ(f.fake->worker(1).kinds(), std::vector<K>{K::CheckConnectivity});
    EXPECT_EQ(f.fake->worker(0).kinds(), std::vector<K>{K::ProbeLines});  // its first probe only
}

}  // namespace
}  // namespace mirvok::window::test
