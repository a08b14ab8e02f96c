// The sign-in, line, connection and account events applied to an offscreen window: what each
// leaves in the window, what it submits, and where its handling ends.
#include <gtest/gtest.h>

#include <QScreen>

#include "mirvok-window/account_events.hpp"
#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

using core::OperationScope;

// Every test starts from a window that is open but not signed in, with its request list emptied. A
// test that needs a session signs in itself, and one that needs a pending restore opens a second
// fixture, since the window here is opened without one.
class AccountEvents : public ::testing::Test {
  protected:
    // The initialiser of chat calls open() on f, so f must be built first. Opening may already
    // submit requests, and dropping them lets the tests compare whole request lists instead of
    // searching in them.
    AccountEvents() : chat(f.open()) { f.worker().clear(); }
    // An idle history entry is offered by every event that reaches the frame's end: its
    // request tells an event that went on from one whose handling ended early.
    void watch_frame_end() {
        // Idle is the state from which a request can still go out. An entry that stays idle
        // therefore means the event was handled without reaching the frame's end.
        chat.features().history.server_history_sync[kGroup] = history_sync::kIdle;
    }
    bool frame_went_on() const {
        return chat.features().history.server_history_sync.at(kGroup) == history_sync::kLoading;
    }
    // Filters out the history requests and keeps the others in the order they were submitted, so a
    // test can compare by position wherever a history request falls among them.
    std::vector<K> kinds_without_history() const {
        std::vector<K> kinds;
        for (K kind : f.fake->last().kinds()) {
            if (kind != K::LoadHistoryFromServer) {
                kinds.push_back(kind);
            }
        }
        return kinds;
    }
    // Declared before chat on purpose: members are built in this order, and chat refers to the
    // window that f opens and owns.
    WindowFixture f;
    ChatWindow& chat;
};

// The workspace size, its frame included clamped to the offscreen screen's work area.
QSize workspace_size(const QWidget& window) {
    // Widget sizes leave out the frame, so the frame's share is taken off the work area first.
    // With a work area of 800 by 800 and a frame of 2 by 30, the result is 798 by 700: the width
    // is clamped, while the height still fits because 770 is more than 700.
    const QRect work = window.screen()->availableGeometry();
    const QSize frame = window.frameGeometry().size() - window.size();
    return {std::min(1080, work.width() - frame.width()),
            std::min(700, work.height() - frame.height())};
}

core::EventPtr logged_in() {
    return std::make_unique<WorkerEvent::LoggedIn>(kMe, "Me");
}
// The text comes back in the error fields that the scope tests read, which shows that the event's
// own message was stored and not a fixed one.
core::EventPtr failed(OperationScope scope) {
    return std::make_unique<WorkerEvent::OperationFailed>("boom", scope);
}

// The request list is compared whole and in order, so a request added to the sign-in or moved
// within it fails here.
TEST_F(AccountEvents, SignInSizesTheWindowAndAsksForDraftsAndRequests) {
    f.window->show();
    f.apply(logged_in());
    EXPECT_EQ(chat.session.own_user_id, kMe);
    // The pass after the sign-in asks for the own avatar.
    EXPECT_EQ(f.worker().kinds(),
              (std::vector<K>{K::SyncConversationDrafts, K::LoadFriendRequests,
                              K::CheckConnectivity, K::RefreshDirectory, K::LoadAvatar}));
    EXPECT_FALSE(chat.features().account.connection.friend_requests_load_failed);
    // The resize may come only after the event has been applied, so the size is polled. The
    // expected size is worked out again on each poll, which allows for a frame that changes in the
    // meantime.
    EXPECT_TRUE(run_until([&] { return f.window->size() == workspace_size(*f.window); }));

    // A second sign-in while signed in: no window effect and no follow-up requests.
    f.worker().clear();
    // A size the sign-in would not choose, so that a repeated resize would be noticed.
    f.window->resize(500, 500);
    f.apply(logged_in());
    EXPECT_TRUE(f.worker().submitted.empty());
    // Lets queued work run before the size is read. Without it the check would pass even if a
    // resize were still waiting in the event loop.
    run_briefly();
    EXPECT_EQ(f.window->size(), QSize(500, 500));
}

// Covers the sign-in that ends a restore: the window was kept hidden until then and has to appear
// at the workspace size, even though one of the follow-up requests is refused.
TEST_F(AccountEvents, SignInAfterARestoreShowsTheHiddenWindow) {
    WindowFixture g;
    // The script is set before open() so that the refusal is in force when the sign-in asks for
    // the friend requests. The failed flag checked below is the trace it leaves.
    g.fake->next_script.refused_kinds = {K::LoadFriendRequests};
    ChatWindow& restored = g.open(true);
    ASSERT_FALSE(g.window->isVisible());
    // Raised by hand so that the false value read after the sign-in is a change and not merely the
    // initial value.
    g.restoring_byte = true;
    g.apply(logged_in());
    EXPECT_FALSE(restored.session_restore_pending);
    EXPECT_FALSE(g.restoring_byte);
    EXPECT_TRUE(restored.features().account.connection.friend_requests_load_failed);
    EXPECT_TRUE(run_until(
        [&] { return g.window->isVisible() && g.window->size() == workspace_size(*g.window); }));
}

// The same event is applied twice, without and with a pending restore. Only the second may show
// the window and give it the sign-in size.
TEST_F(AccountEvents, SignInRequiredEndsOnlyAPendingRestore) {
    f.window->resize(300, 300);
    f.apply(std::make_unique<WorkerEvent::SignInRequired>());
    run_briefly();
    EXPECT_FALSE(f.window->isVisible());

    WindowFixture g;
    ChatWindow& restored = g.open(true);
    // A click on a notification that waited for the restored account. No session comes out of this
    // restore, so the activation has to be dropped with it.
    restored.features().conversations.pending_toast_activation = PendingToastActivation{kMe, kPeer};
    g.apply(std::make_unique<WorkerEvent::SignInRequired>());
    EXPECT_FALSE(restored.session_restore_pending);
    EXPECT_FALSE(restored.features().conversations.pending_toast_activation);
    EXPECT_TRUE(
        run_until([&] { return g.window->isVisible() && g.window->size() == QSize(384, 450); }));
}

TEST_F(AccountEvents, BackOnlineSyncsOnceAndReloads) {
    f.sign_in({kPeer});
    // The open conversation is a group, which is why the expected list holds a LoadGroupProfile
    // request.
    chat.session.open_conversation = kGroup;
    chat.features().directory.directory_load_state = directory_load::kLoaded;
    // State 4 raises the sync need and state 3, the online state, settles it. Going through both
    // makes the second event a real return to online.
    f.apply(connection(4));
    EXPECT_TRUE(chat.features().account.connection.sync_needed);
    f.worker().clear();
    f.apply(connection(3));
    EXPECT_FALSE(chat.features().account.connection.sync_needed);
    // The reload takes the pending flag and, with no devices page open, posts nothing.
    EXPECT_FALSE(chat.features().account.panes.devices_reload_pending);
    const std::vector<K> kinds = kinds_without_history();
    EXPECT_EQ(std::ranges::count(kinds, K::LoadLoginDevices), 0);
    // Counted over the whole list, as the state change and the open sync need are both reasons to
    // sync the conversations, and together they may cause only one request.
    EXPECT_EQ(std::ranges::count(kinds, K::SyncConversations), 1);
    // Positions 0 to 5 are compared as a block and position 6 on its own below. Requests after
    // that are left open, apart from the two counts above.
    EXPECT_EQ((std::vector<K>(kinds.begin(), kinds.begin() + 6)),
              (std::vector<K>{K::SyncConversations, K::SyncConversationDrafts, K::SyncMessageExtras,
                              K::SyncReactions, K::LoadGroupProfile, K::RefreshDirectory}));
    EXPECT_EQ(kinds.at(6), K::LoadFriendRequests);
    EXPECT_TRUE(chat.features().history.server_history_sync.contains(kGroup));

    // Already online: no device reload (a pending one stays for later); a snapshot while online
    // clears a new sync need.
    chat.features().account.panes.devices_reload_pending = true;
    f.apply(connection(3));
    EXPECT_TRUE(chat.features().account.panes.devices_reload_pending);
    chat.features().account.connection.sync_needed = true;
    // The snapshot carries the rows the session already has, so the list itself stays the same and
    // the cleared flag is the effect under test.
    f.apply(
        std::make_unique<WorkerEvent::ConversationListSnapshot>(chat.session.conversation_rows));
    EXPECT_FALSE(chat.features().account.connection.sync_needed);

    // Signed out, connection states change no flag.
    WindowFixture g;
    ChatWindow& out = g.open();
    g.apply(connection(5));
    EXPECT_FALSE(out.features().account.connection.sync_needed);
}

// A result names the line it was measured on. Only a result for the selected line may change the
// connectivity shown or start a sync, because an answer for another line can arrive after the
// selection has moved.
TEST_F(AccountEvents, ConnectivityOfTheSelectedLineOnly) {
    f.sign_in();
    chat.features().login.login.lines = {"https://one.example/v1", "https://two.example/v1"};
    // The probe states share their indexes with the lines, so there must be one for each line.
    chat.features().login.login.probes.assign(2, LineProbeState{});
    chat.features().login.login.selected = 1;
    chat.features().account.connection.connectivity_check_in_flight = true;
    chat.features().account.connection.sync_needed = true;
    watch_frame_end();

    // Index 1 is selected, so this answer belongs to the other line. It frees the in-flight flag,
    // which would otherwise stay set, and then its handling ends: the idle history entry brings no
    // request.
    f.apply(std::make_unique<WorkerEvent::ConnectivityChecked>(true, 30, "https://one.example/v1"));
    EXPECT_FALSE(chat.features().account.connection.connectivity_check_in_flight);
    EXPECT_EQ(chat.features().account.connection.last_connectivity, ConnectivityResult{});
    EXPECT_TRUE(chat.features().account.connection.sync_needed);
    EXPECT_TRUE(f.worker().submitted.empty());

    // The same values for the selected line are stored, settle the sync need and start the
    // conversation sync.
    f.apply(std::make_unique<WorkerEvent::ConnectivityChecked>(true, 30, "https://two.example/v1"));
    EXPECT_EQ(chat.features().account.connection.last_connectivity, (ConnectivityResult{true, 30}));
    EXPECT_FALSE(chat.features().account.connection.sync_needed);
    // The confirmed line retries the idle history sync itself, so the frame's end shows in the
    // pending open request, which only the frame takes.
    EXPECT_EQ(f.worker().kinds(), (std::vector<K>{K::SyncConversations, K::LoadHistoryFromServer}));
    chat.features().conversations.pending_open = OpenFirstUnread{};
    f.apply(std::make_unique<WorkerEvent::ConnectivityChecked>(true, 30, "https://two.example/v1"));
    EXPECT_TRUE(
        std::holds_alternative<OpenFirstUnread>(chat.features().conversations.pending_open));
}

// Each row gives a failure scope, whether its handling stops before the frame's end, and the state
// it must leave behind.
TEST_F(AccountEvents, OperationFailureScopes) {
    struct Row {
        OperationScope scope;
        // True when the failure must not reach the frame's end.
        bool ends;
        std::function<void(const ChatWindow&)> check;
    };
    // The History row has an empty check: for that scope the table only pins that the handling
    // goes on to the frame's end.
    const Row rows[] = {
        {OperationScope::Sync, false,
         [](const ChatWindow& c) { EXPECT_TRUE(c.features().account.connection.sync_needed); }},
        {OperationScope::Devices, true,
         [](const ChatWindow& c) {
             EXPECT_EQ(c.features().account.panes.device_list, DeviceListPhase::Failed);
             EXPECT_EQ(c.features().account.panes.device_list_error, "boom");
         }},
        {OperationScope::ProfileQr, false,
         [](const ChatWindow& c) {
             EXPECT_FALSE(c.features().account.panes.own_qr_loading);
             EXPECT_EQ(c.features().account.panes.own_qr_error, "boom");
         }},
        {OperationScope::LineSwitch, true,
         [](const ChatWindow& c) {
             EXPECT_FALSE(c.features().login.login.line_switch);
             EXPECT_EQ(c.features().login.login.line_error, "boom");
         }},
        {OperationScope::ProfileName, false,
         [](const ChatWindow& c) {
             EXPECT_FALSE(c.features().account.panes.name_being_saved);
             EXPECT_EQ(c.features().account.panes.name_save_error, "boom");
         }},
        {OperationScope::DesktopUpdate, true,
         [](const ChatWindow& c) {
             EXPECT_EQ(c.features().account.panes.update, DesktopUpdateState::CheckFailed);
             EXPECT_EQ(c.features().account.panes.update_error, "boom");
         }},
        {OperationScope::History, false, [](const ChatWindow&) {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(core::label(row.scope)));
        // A new window for each row keeps the error and flags of one scope from satisfying the
        // checks of the next.
        WindowFixture g;
        ChatWindow& c = g.open();
        // These are the states of work under way that a failure has to end. Left at their
        // defaults, the checks for a finished QR load or name save would pass without the event
        // doing anything.
        c.features().account.panes.own_qr_loading = true;
        c.features().account.panes.name_being_saved = "new name";
        c.features().login.login.line_switch = 0;
        c.features().history.server_history_sync[kGroup] = history_sync::kIdle;
        g.apply(failed(row.scope));
        // Compares two truth values: with ends true the entry must still be idle, with ends false
        // it must have left that state.
        EXPECT_EQ(c.features().history.server_history_sync.at(kGroup) == history_sync::kIdle,
                  row.ends);
        row.check(c);
    }
}

TEST_F(AccountEvents, LoginFailures) {
    // In the QR screen with a sign-in pending.
    chat.features().login.login.qr_mode = true;
    chat.session.login_pending = true;
    f.apply(failed(OperationScope::Login));
    EXPECT_EQ(chat.features().login.login.qr_status, "登录失败，请刷新二维码");

    // During a restore: the restore ends and the window goes to the sign-in size.
    WindowFixture g;
    ChatWindow& restored = g.open(true);
    // The same two flags as in the first half. The pending restore is the only difference, and it
    // keeps the QR status empty instead of asking for a new code.
    restored.features().login.login.qr_mode = true;
    restored.session.login_pending = true;
    g.apply(failed(OperationScope::Login));
    EXPECT_FALSE(restored.session_restore_pending);
    EXPECT_EQ(restored.features().login.login.qr_status, "");
    EXPECT_TRUE(run_until([&] { return g.window->size() == QSize(384, 450); }));
}

TEST_F(AccountEvents, OwnQrCode) {
    // Leftovers of an earlier attempt, so that the checks below show a successful load clearing
    // both.
    chat.features().account.panes.own_qr_loading = true;
    chat.features().account.panes.own_qr_error = "old";
    f.apply(std::make_unique<WorkerEvent::OwnQrCodeLoaded>("mirvok://user/123"));
    EXPECT_FALSE(chat.features().account.panes.own_qr_loading);
    EXPECT_FALSE(chat.features().account.panes.own_qr_image.isNull());
    EXPECT_EQ(chat.features().account.panes.own_qr_error, "");

    // A copy of the good image, compared by content after the failure below.
    const QImage kept = chat.features().account.panes.own_qr_image;
    // Lower-case text needs the byte mode of a QR code, whose largest symbol holds 2953 bytes, so
    // 4000 cannot be encoded. The failure sets its text but leaves the last good code in place.
    f.apply(std::make_unique<WorkerEvent::OwnQrCodeLoaded>(std::string(4000, 'x')));
    EXPECT_EQ(chat.features().account.panes.own_qr_error, "无法显示二维码");
    EXPECT_EQ(chat.features().account.panes.own_qr_image, kept);
}

TEST_F(AccountEvents, FlagsFromTheWorker) {
    f.apply(std::make_unique<WorkerEvent::RealtimeUnavailable>(true));
    EXPECT_TRUE(chat.features().account.connection.server_sync_suspended);
    f.apply(std::make_unique<WorkerEvent::RealtimeUnavailable>(false));
    EXPECT_FALSE(chat.features().account.connection.server_sync_suspended);

    // An acknowledgement pending: the next maintenance tick sends it.
    f.sign_in();
    // The tick is run as if online, the state in which the acknowledgement is expected to go out.
    chat.session.connection_state = 3;
    f.apply(std::make_unique<WorkerEvent::ConversationSyncState>(true));
    EXPECT_TRUE(chat.features().account.connection.conversation_sync_ok);
    // Emptied after the event and before the tick, so that the list compared next holds the tick's
    // requests alone.
    f.worker().clear();
    chat.run_maintenance_tick();
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::AcknowledgeConversationSync});
    f.apply(std::make_unique<WorkerEvent::ConversationSyncState>(false));
    f.worker().clear();
    chat.run_maintenance_tick();
    EXPECT_TRUE(f.worker().submitted.empty());

    // Update check, device revocation.
    core::UpdateInfo info;
    info.app_version = "2.0.0";
    f.apply(std::make_unique<WorkerEvent::UpdateCheckResult>(info));
    EXPECT_EQ(chat.features().account.panes.update, DesktopUpdateState::Available);
    EXPECT_EQ(chat.features().account.panes.update_info, info);
    // An empty result is a finished check that found nothing newer, which is distinct from a
    // failed check.
    f.apply(std::make_unique<WorkerEvent::UpdateCheckResult>(std::nullopt));
    EXPECT_EQ(chat.features().account.panes.update, DesktopUpdateState::UpToDate);
    // No removal was started here, so the phase is set by hand to give the event something to
    // complete.
    chat.features().account.panes.device_list = DeviceListPhase::Revoking;
    f.apply(std::make_unique<WorkerEvent::LoginDeviceRevoked>("d1"));
    EXPECT_EQ(chat.features().account.panes.device_list, DeviceListPhase::Revoked);
}

TEST_F(AccountEvents, ConfirmedLinesAreAddedAndSelected) {
    chat.features().login.login.lines = {"https://one.example/v1"};
    chat.features().login.login.probes.assign(1, LineProbeState{LineProbeState::kMeasured, 5});
    f.sign_in();
    // A measurement of the old line. It says nothing about the new one, so selecting that line has
    // to reset it.
    chat.features().account.connection.last_connectivity = ConnectivityResult{true, 5};

    f.apply(std::make_unique<WorkerEvent::LineConfirmed>("https://two.example/v1//"));
    EXPECT_EQ(chat.features().login.login.lines,
              (std::vector<std::string>{"https://one.example/v1", "https://two.example/v1"}));
    EXPECT_EQ(chat.features().login.login.selected, 1u);
    EXPECT_EQ(chat.features().login.login.probes.at(1).state, LineProbeState::kProbing);
    EXPECT_EQ(chat.features().account.connection.last_connectivity, ConnectivityResult{});
    EXPECT_EQ(f.worker().kinds(), (std::vector<K>{K::ProbeLines, K::CheckConnectivity}));
    EXPECT_TRUE(chat.features().account.connection.connectivity_check_in_flight);
    ASSERT_EQ(f.worker().requests<WorkerRequest::ProbeLines>().at(0)->base_urls,
              std::vector<std::string>{"https://two.example/v1"});

    // A known line is selected without a probe; a switch to it in flight syncs the conversations.
    f.worker().clear();
    chat.features().login.login.line_switch = 0;
    chat.features().login.login.line_error = "old";
    chat.features().login.add_manual_login_line("https://one.example/v1/");
    EXPECT_EQ(chat.features().login.login.selected, 0u);
    EXPECT_FALSE(chat.features().login.login.line_switch);
    EXPECT_FALSE(chat.features().login.login.line_error);
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::SyncConversations});

    // A refused probe leaves the new line failed.
    f.worker().script.refuse_all = true;
    chat.features().login.add_manual_login_line("https://three.example/v1");
    EXPECT_EQ(chat.features().login.login.probes.back().state, LineProbeState::kFailed);
}

}  // namespace
}  // namespace mirvok::window::test
