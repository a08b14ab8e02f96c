// The main window on the real worker: the shell's launch step with the program's own worker
// factory, a portable data directory of the test's own, the settings file and both libraries
// beside the test program, the scripted service over HTTPS and the scripted real-time server over
// WebSocket with TLS, both trusting only the test CA. Two runs on one folder: a sign-in, then a
// restore and a sign-out that rebuilds the record on a fresh worker.
#include <gtest/gtest.h>

#include "mirvok-window/window_features.hpp"
#include "window_e2e_fixture.hpp"

namespace mirvok::app {
namespace {

using namespace window_e2e;
using namespace std::chrono_literals;

TEST_F(WindowEndToEnd, SignInThenRestoreAndSignOutOnOneFolder) {
    ASSERT_TRUE(set_portable_data_directory(temp_.path() / "data"));

    // Run 1: nothing saved, so the sign-in window shows at once.
    {
        LaunchedShell shell = launch();
        MainWindow& window = main_window(shell);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.size(), QSize(384, 450));
        EXPECT_EQ(grab(window, "sign-in"), QSize(384, 450));
        ChatWindow& chat = *window.chat();
        ASSERT_EQ(chat.features().login.login.lines, std::vector<std::string>{line()});
        ASSERT_TRUE(run_until([&] {
            return chat.features().login.login.probes.at(0).state ==
                   window::LineProbeState::kMeasured;
        })) << "the line was not measured";
        EXPECT_EQ(requests_to("GET", "user/loginstatus"), 1u);

        ASSERT_TRUE(chat.post_command(
            std::make_unique<core::WorkerRequest::LoginWithPassword>(line(), "ann", "secret-pw")));
        ASSERT_TRUE(run_until([&] { return chat.session.own_user_id == "u1"; })) << "no sign-in";
        ASSERT_TRUE(run_until([&] { return window.size() == QSize(1080, 700); }))
            << window.size().width() << "x" << window.size().height();
        ASSERT_TRUE(run_until([&] { return chat.session.connection_state == 3; }))
            << "never online";
        EXPECT_EQ(realtime_->connection_count(), 1u);
        // The sign-in's follow-ups reached the service and were answered: drafts (70), friend
        // requests (46), the connectivity check (18) and the directory (38).
        EXPECT_TRUE(run_until([&] {
            const window::ConnectionBookkeeping& connection = chat.features().account.connection;
            return connection.last_connectivity.reachable &&
                   !connection.connectivity_check_in_flight &&
                   chat.session.directory_entries.size() == 1;
        }));
        EXPECT_GE(requests_to("POST", "conversation/extra/sync"), 1u);
        EXPECT_GE(requests_to("GET", "friend/apply"), 1u);
        EXPECT_GE(requests_to("GET", "user/loginstatus"), 2u);
        EXPECT_EQ(grab(window, "workspace"), QSize(1080, 700));

        int quits = 0;
        chat.set_quit_action([&] { ++quits; });
        EXPECT_TRUE(chat.quit_app());
        EXPECT_EQ(quits, 1);
    }
    EXPECT_TRUE(workers_ended());
    EXPECT_TRUE(core::saved_session_exists(data_directory()));

    // Run 2: the saved sign-in restores in a hidden window, which shows once signed in.
    LaunchedShell shell = launch();
    MainWindow& window = main_window(shell);
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(run_until([&] { return window.isVisible() && window.size() == QSize(1080, 700); }));
    EXPECT_EQ(window.chat()->session.own_user_id, "u1");
    ASSERT_TRUE(run_until([&] { return window.chat()->session.connection_state == 3; }));

    const std::size_t workers_before = workers_.size();
    ASSERT_TRUE(window.chat()->post_command(std::make_unique<core::WorkerRequest::Logout>()));
    ASSERT_TRUE(run_until(
        [&] { return workers_.size() == workers_before + 1 && window.size() == QSize(384, 450); }));
    EXPECT_EQ(requests_to("POST", "user/pc/session/logout"), 1u);
    ChatWindow& rebuilt = *window.chat();
    EXPECT_TRUE(rebuilt.session.own_user_id.empty());
    ASSERT_LT(rebuilt.features().login.login.selected, rebuilt.features().login.login.lines.size());
    EXPECT_EQ(rebuilt.features().login.login.lines[rebuilt.features().login.login.selected],
              line());
    EXPECT_FALSE(core::saved_session_exists(data_directory()));
    EXPECT_EQ(grab(window, "signed-out"), QSize(384, 450));

    shell = {};
    EXPECT_TRUE(workers_ended());
}

}  // namespace
}  // namespace mirvok::app
