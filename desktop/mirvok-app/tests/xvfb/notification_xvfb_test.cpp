// Desktop notifications of the real program under Xvfb with openbox, through the run command:
// 林晓's copy runs as installed (its marker and data under the test's data home) on a private
// session bus whose notification server is the stand-in, 陈默's (--second) has no bus. With 林晓's
// window minimised, 陈默 sends a text through the development service and the stand-in receives
// `Notify` with the program's texts; its `ActionInvoked` raises the window, which opens the
// conversation and reports it read to the service.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "gallery_run.hpp"  // count_of
#include "testing/build_paths.hpp"
#include "testing/dev_service_process.hpp"
#include "testing/fake_notifications.hpp"
#include "testing/fake_sni_watcher.hpp"  // PrivateSessionBus
#include "testing/temp_dir.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::count_of;

bool has_tools() {
    return mirvok::testing::has_xvfb_tools() &&
           std::system(
               "command -v openbox > /dev/null && command -v dbus-daemon > /dev/null && "
               "command -v xwininfo > /dev/null && command -v xprop > /dev/null") == 0;
}

TEST(NotificationXvfb, AMessageWhileMinimisedNotifiesAndItsClickOpensTheConversation) {
    if (!has_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool, ImageMagick, openbox, dbus-daemon or x11-utils missing";
    }
    // The stand-in server answers in this process's Qt loop, turned while the test waits.
    int argc = 1;
    char name[] = "notification_xvfb_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    mirvok::testing::TempDir dir;
    const fs::path dev = dir.path() / "dev";
    fs::create_directories(dev);
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all);
    const auto screen = mirvok::testing::XvfbScreen::start(dir.path() / "screen", "2240x800x24");
    ASSERT_TRUE(screen) << "no X server";
    const auto base_env = mirvok::testing::run_command_environment(dir.path(), dev);
    mirvok::testing::ScopedProgram openbox{
        screen->start_window_manager(base_env, dir.path() / "openbox.log")};
    ASSERT_GT(openbox.pid, 0) << mirvok::testing::file_bytes(dir.path() / "openbox.log");
    const auto bus = mirvok::testing::PrivateSessionBus::start(dir.path() / "bus",
                                                               mirvok::testing::kXvfbDeadline);
    ASSERT_TRUE(bus) << "no session bus";
    const auto server = mirvok::testing::FakeNotifications::start(bus->address());
    ASSERT_TRUE(server) << "the stand-in cannot own org.freedesktop.Notifications";
    const auto pumped = [](const std::function<bool()>& condition) {
        return mirvok::testing::wait_until(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(20));
    };

    const auto run_command = [&](const std::string& copy, const std::string& option, bool on_bus) {
        auto env = base_env;
        env["MIRVOK_TEST_STATUS"] = (dev / (copy + ".status")).string();
        if (on_bus) {
            env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
        }
        return screen->launch(
            {"bash", (mirvok::testing::source_dir() / "scripts/run.sh").string(), option}, env,
            dev / (copy + ".log"));
    };
    const auto signed_in = [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2);
    };
    const auto reach = [&](mirvok::testing::TestStatusFile& status, const char* what,
                           const std::function<bool(const TestStatus&)>& state) {
        const bool reached = status.wait_for(state, mirvok::testing::kXvfbDeadline).has_value();
        QCoreApplication::processEvents();
        EXPECT_TRUE(reached) << what << ": " << status.last();
        return reached;
    };
    const auto iconic = [&](const std::string& window) {
        return screen->x_output("xprop -id " + window + " WM_STATE").find("Iconic") !=
               std::string::npos;
    };

    // A copy's command, its window found beside `beside` and moved to `x`, until its sign-in
    // window shows its lines (a lineless start is made again); the second starts after the
    // first's, whose command owns the service.
    const auto start_copy = [&](mirvok::testing::ScopedProgram& program, std::string& window,
                                mirvok::testing::TestStatusFile& status, const std::string& copy,
                                const std::string& option, bool on_bus, const std::string& beside,
                                int x) {
        const auto start = [&] {
            window = screen->open_window([&] { program.pid = run_command(copy, option, on_bus); },
                                         status.path(), beside, x, 60);
            return !window.empty();
        };
        const auto end = [&] { mirvok::testing::end_program(std::exchange(program.pid, -1)); };
        const bool ready = mirvok::testing::start_signed_out(status, start, end).has_value();
        EXPECT_TRUE(ready) << copy << " sign-in window: " << status.last() << "\n"
                           << mirvok::testing::file_bytes(dev / (copy + ".log"));
        return ready;
    };
    mirvok::testing::TestStatusFile first_status(dev / "installed.status");
    mirvok::testing::TestStatusFile second_status(dev / "second.status");
    mirvok::testing::ScopedProgram first{-1};
    mirvok::testing::ScopedProgram second{-1};
    std::string first_window;
    std::string second_window;
    ASSERT_TRUE(
        start_copy(first, first_window, first_status, "installed", "--installed", true, "", 20));
    ASSERT_TRUE(start_copy(second, second_window, second_status, "second", "--second", false,
                           first_window, 620));
    EXPECT_TRUE(fs::exists(dir.path() / "dev/installed-home/mirvok-activator/LocalServer32"));
    mirvok::testing::sign_in_with_password(*screen, first_window, "linxiao", "mirvok-demo-1");
    mirvok::testing::sign_in_with_password(*screen, second_window, "chenmo", "mirvok-demo-2");
    ASSERT_TRUE(reach(first_status, "installed signed in", signed_in));
    ASSERT_TRUE(reach(second_status, "second signed in", signed_in));
    screen->x("xdotool windowmove " + first_window + " 0 40");
    screen->x("xdotool windowmove " + second_window + " 1120 40");

    // 林晓 minimises her window; 陈默 opens the conversation with her and sends a text.
    screen->x("xdotool windowminimize " + first_window);
    ASSERT_TRUE(pumped([&] { return iconic(first_window); }))
        << screen->x_output("xprop -id " + first_window + " WM_STATE");
    screen->focus(second_window);
    screen->click(second_window, 200, 220);
    ASSERT_TRUE(reach(second_status, "the conversation with 林晓", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-lin";
    }));
    screen->click(second_window, 680, 668);
    screen->type("Hello to the notification");
    screen->keys("Return");

    ASSERT_TRUE(pumped([&] { return !server->notified.empty(); }))
        << mirvok::testing::file_bytes(dev / "installed.log");
    const mirvok::testing::NotifyCall shown = server->notified.back();
    EXPECT_EQ(shown.app_name, "MIRVOK");
    EXPECT_EQ(shown.summary, "MIRVOK");
    EXPECT_EQ(shown.body, "收到一条新消息");
    EXPECT_EQ(shown.actions, (QStringList{"default", "MIRVOK"}));
    EXPECT_TRUE(shown.hints.value("suppress-sound").toBool());
    EXPECT_EQ(shown.timeout, -1);

    // The click raises the window, which opens the conversation and reports it read.
    const fs::path service_log = dev / "service/service.log";
    const std::size_t reports_before =
        count_of(mirvok::testing::file_bytes(service_log), "clearUnread");
    server->invoke_action(shown.id, "default");
    EXPECT_TRUE(pumped([&] { return !iconic(first_window); }))
        << screen->x_output("xprop -id " + first_window + " WM_STATE");
    EXPECT_TRUE(reach(first_status, "the conversation with 陈默", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-chen";
    }));
    EXPECT_TRUE(pumped([&] {
        return count_of(mirvok::testing::file_bytes(service_log), "clearUnread") > reports_before;
    })) << mirvok::testing::file_bytes(service_log);
}

}  // namespace
}  // namespace mirvok::app
