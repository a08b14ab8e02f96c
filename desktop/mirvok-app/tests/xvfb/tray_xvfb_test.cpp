// The notification-area icon of the real program under Xvfb with openbox, through the README's
// run command: the first copy (林晓) runs on a private session bus whose only host is the fake
// StatusNotifierWatcher, the second (陈默, --second) has no bus and so no notification area. The
// fake reads the first's item: its count after sign-in, the plain tooltip once 林晓 read her
// conversations, the count, red dot and enabled item once 陈默's text arrives; the title bar's
// close hides the window and the program goes on, the item's Activate maps it again, and the menu's
// "退出 MIRVOK" ends the program with exit code 0. The second writes why it has no icon and its
// close minimises it. The service and the first copy then start again on their world and data,
// and the restored item shows the text still unread. The item's pictures go to the build tree's
// artifacts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "testing/build_paths.hpp"
#include "testing/dev_service_process.hpp"
#include "testing/fake_sni_watcher.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;

bool has_tray_tools() {
    return mirvok::testing::has_xvfb_tools() &&
           std::system(
               "command -v openbox > /dev/null && command -v dbus-daemon > /dev/null && "
               "command -v xwininfo > /dev/null && command -v xprop > /dev/null") == 0;
}

// The unread count of the listed conversation `id` in a status line; -1 when it is not listed.
std::int64_t tray_row_unread(const TestStatus& s, const std::string& id) {
    if (s["rows"].is_array()) {
        for (const TestStatus& row : s["rows"]) {
            if (row.value("id", "") == id) {
                return row.value("unread", std::int64_t{-1});
            }
        }
    }
    return -1;
}

// Whether the timeline shows messages of the open conversation `id`.
bool tray_timeline_shows(const TestStatus& s, const std::string& id) {
    const TestStatus& timeline = s["timeline"];
    return timeline.is_object() && timeline["conversation"].is_object() &&
           timeline["conversation"].value("id", "") == id && timeline.value("count", 0) > 0;
}

// What the program holds for the tray's count, for a failure message: the open conversation,
// whether its window is active, the timeline and the listed rows with their unread counts.
std::string tray_program_state(const TestStatus& s) {
    if (!s.is_object()) {
        return "no status";
    }
    return TestStatus{{"open", s["open"]},
                      {"main_active", s["main_active"]},
                      {"timeline", s["timeline"]},
                      {"rows", s["rows"]}}
        .dump();
}

// Whether the program behind `pid` still runs; once it ended, its exit status goes to `status`.
bool still_running(pid_t pid, int& status) {
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

TEST(TrayXvfb, UnreadCountHideActivateAndQuitThroughTheNotificationArea) {
    if (!has_tray_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool, ImageMagick, openbox, dbus-daemon or x11-utils missing";
    }
    mirvok::testing::TempDir dir;
    const fs::path dev = dir.path() / "dev";
    fs::create_directories(dev);
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all);
    fs::create_directories(mirvok::testing::artifacts_dir());
    const auto screen = mirvok::testing::XvfbScreen::start(dir.path() / "screen", "2240x800x24");
    ASSERT_TRUE(screen) << "no X server";
    const auto base_env = mirvok::testing::run_command_environment(dir.path(), dev);

    mirvok::testing::ScopedProgram openbox{
        screen->start_window_manager(base_env, dir.path() / "openbox.log")};
    ASSERT_GT(openbox.pid, 0) << "openbox did not start: "
                              << mirvok::testing::file_bytes(dir.path() / "openbox.log");

    const auto bus = mirvok::testing::PrivateSessionBus::start(dir.path() / "bus",
                                                               mirvok::testing::kXvfbDeadline);
    ASSERT_TRUE(bus) << "no session bus";
    const auto host = mirvok::testing::FakeSniWatcher::start(
        bus->address(), dir.path() / "host.log", mirvok::testing::kXvfbDeadline);
    ASSERT_TRUE(host) << mirvok::testing::file_bytes(dir.path() / "host.log");

    const auto run_command = [&](const std::string& name, std::vector<std::string> args,
                                 bool on_bus) {
        auto env = base_env;
        env["MIRVOK_TEST_STATUS"] = (dev / (name + ".status")).string();
        if (on_bus) {
            env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
        }
        args.insert(args.begin(),
                    {"bash", (mirvok::testing::source_dir() / "scripts/run.sh").string()});
        return screen->launch(std::move(args), env, dev / (name + ".log"));
    };
    const auto signed_in = [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2);
    };
    const auto reach = [](mirvok::testing::TestStatusFile& status, const char* what,
                          const std::function<bool(const TestStatus&)>& state) {
        const bool reached = status.wait_for(state, mirvok::testing::kXvfbDeadline).has_value();
        EXPECT_TRUE(reached) << what << ": " << status.last();
        return reached;
    };
    const auto map_state = [&](const std::string& window) {
        const std::string info = screen->x_output("xwininfo -id " + window);
        const std::size_t at = info.find("Map State: ");
        return at == std::string::npos ? std::string("gone")
                                       : info.substr(at + 11, info.find('\n', at) - at - 11);
    };
    const auto wait_map_state = [&](const std::string& window, const std::string& state) {
        const bool reached = mirvok::testing::wait_until([&] { return map_state(window) == state; },
                                                         mirvok::testing::kXvfbDeadline,
                                                         std::chrono::milliseconds(50));
        EXPECT_TRUE(reached) << window << " is " << map_state(window) << ", not " << state;
        return reached;
    };
    const auto menu_item = [](const TestStatus& s, std::size_t index) {
        return s["menu"].is_array() && s["menu"].size() == 3 ? s["menu"][index] : TestStatus();
    };

    const auto first_written = mirvok::testing::status_written_since(dev / "first.status");
    mirvok::testing::ScopedProgram first{run_command("first", {}, true)};
    const std::string first_window =
        screen->wait_for_window("", mirvok::testing::kXvfbDeadline, first_written);
    ASSERT_FALSE(first_window.empty())
        << "no first window: " << mirvok::testing::file_bytes(dev / "first.log");
    screen->x("xdotool windowmove " + first_window + " 20 60");
    const auto second_written = mirvok::testing::status_written_since(dev / "second.status");
    mirvok::testing::ScopedProgram second{run_command("second", {"--second"}, false)};
    const std::string second_window =
        screen->wait_for_window(first_window, mirvok::testing::kXvfbDeadline, second_written);
    ASSERT_FALSE(second_window.empty())
        << "no second window: " << mirvok::testing::file_bytes(dev / "second.log");
    screen->x("xdotool windowmove " + second_window + " 620 60");
    mirvok::testing::TestStatusFile first_status(dev / "first.status");
    mirvok::testing::TestStatusFile second_status(dev / "second.status");
    ASSERT_TRUE(reach(first_status, "first sign-in window", mirvok::testing::sign_in_ready));
    ASSERT_TRUE(reach(second_status, "second sign-in window", mirvok::testing::sign_in_ready));
    mirvok::testing::sign_in_with_password(*screen, first_window, "linxiao", "mirvok-demo-1");
    mirvok::testing::sign_in_with_password(*screen, second_window, "chenmo", "mirvok-demo-2");
    ASSERT_TRUE(reach(first_status, "first signed in", signed_in));
    ASSERT_TRUE(reach(second_status, "second signed in", signed_in));
    screen->x("xdotool windowmove " + first_window + " 0 40");
    screen->x("xdotool windowmove " + second_window + " 1120 40");

    // Signed in, the world's unread messages for 林晓 count (the conversation with 陈默 and the
    // group); once she read both, the base picture and the plain tooltip.
    const auto counted = host->wait_for(
        [&](const TestStatus& s) {
            return s.value("tooltip", "").starts_with("MIRVOK \u00B7 ") &&
                   s.value("icon_25_25", "") == "#ffd72d3a" &&
                   menu_item(s, 1).value("enabled", false);
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(counted) << host->last();
    screen->focus(first_window);
    screen->click(first_window, 200, 220);
    // She reads it before she leaves it: its page shown and its row read. Left before the page
    // came, 陈默's text would not have been seen, and so rightly stay unread.
    ASSERT_TRUE(reach(first_status, "the conversation with 陈默 read", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-chen" &&
               tray_timeline_shows(s, "u-chen") && tray_row_unread(s, "u-chen") == 0;
    }));
    screen->click(first_window, 200, 159);
    ASSERT_TRUE(reach(first_status, "the group", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "g-weekend";
    }));
    const auto signed_in_item = host->wait_for(
        [&](const TestStatus& s) {
            return s.value("tooltip", "") == "MIRVOK" && menu_item(s, 1).is_object() &&
                   !menu_item(s, 1).value("enabled", true);
        },
        mirvok::testing::kXvfbDeadline);
    ASSERT_TRUE(signed_in_item) << host->last()
                                << "\nthe program: " << tray_program_state(first_status.newest());
    const struct {
        const char* label;
        bool enabled;
    } items[] = {{"打开 MIRVOK", true}, {"查看未读会话", false}, {"退出 MIRVOK", true}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu_item(*signed_in_item, i).value("label", ""), items[i].label);
        EXPECT_EQ(menu_item(*signed_in_item, i).value("enabled", true), items[i].enabled);
        EXPECT_EQ(menu_item(*signed_in_item, i).value("type", ""), "standard");
    }
    EXPECT_NE(signed_in_item->value("icon_25_25", ""), "#ffd72d3a") << signed_in_item->dump();
    const fs::path base_icon = mirvok::testing::artifacts_dir() / "tray-item-base.png";
    EXPECT_TRUE(
        host->ask("save-icon " + base_icon.string()).value_or(TestStatus()).value("ok", false));

    // 陈默 opens the conversation with 林晓 (the second row) and sends a text.
    screen->focus(second_window);
    screen->click(second_window, 200, 220);
    ASSERT_TRUE(reach(second_status, "the conversation with 林晓", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-lin";
    }));
    screen->click(second_window, 680, 668);
    screen->type("Hello to the tray");
    screen->keys("Return");
    const auto unread_item = host->wait_for(
        [&](const TestStatus& s) {
            return s.value("tooltip", "") == "MIRVOK \u00B7 1 条未读" &&
                   s.value("icon_25_25", "") == "#ffd72d3a" &&
                   menu_item(s, 1).value("enabled", false);
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(unread_item) << host->last();
    const fs::path unread_icon = mirvok::testing::artifacts_dir() / "tray-item-unread.png";
    EXPECT_TRUE(
        host->ask("save-icon " + unread_icon.string()).value_or(TestStatus()).value("ok", false));

    // Without a notification area the second says why, and its close minimises it.
    EXPECT_NE(mirvok::testing::file_bytes(dev / "second.log")
                  .find("Unable to create the MIRVOK notification area icon: "),
              std::string::npos);
    EXPECT_EQ(mirvok::testing::file_bytes(dev / "first.log").find("MIRVOK notification area"),
              std::string::npos);
    screen->click(second_window, 1057, 18);
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            return screen->x_output("xprop -id " + second_window + " WM_STATE").find("Iconic") !=
                   std::string::npos;
        },
        mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(50)))
        << screen->x_output("xprop -id " + second_window + " WM_STATE");

    // The first's title bar close hides it; the program goes on until the menu quits it.
    ASSERT_EQ(map_state(first_window), "IsViewable");
    screen->focus(first_window);
    screen->click(first_window, 1057, 18);
    EXPECT_TRUE(wait_map_state(first_window, "IsUnMapped"));
    int exit_status = 0;
    EXPECT_TRUE(still_running(first.pid, exit_status));
    EXPECT_EQ(screen->x_output("xprop -id " + first_window + " WM_STATE").find("Iconic"),
              std::string::npos)
        << "hidden, not minimised";

    EXPECT_TRUE(host->ask("activate").value_or(TestStatus()).value("ok", false));
    EXPECT_TRUE(wait_map_state(first_window, "IsViewable"));
    EXPECT_TRUE(still_running(first.pid, exit_status));

    EXPECT_TRUE(host->ask("menu 退出 MIRVOK").value_or(TestStatus()).value("ok", false));
    const bool ended =
        mirvok::testing::wait_until([&] { return !still_running(first.pid, exit_status); },
                                    mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(50));
    ASSERT_TRUE(ended) << "the first program is still running";
    first.pid = -1;
    EXPECT_TRUE(WIFEXITED(exit_status));
    EXPECT_EQ(WEXITSTATUS(exit_status), 0) << mirvok::testing::file_bytes(dev / "first.log");
    EXPECT_TRUE(WIFEXITED(mirvok::testing::end_program(std::exchange(second.pid, -1))));

    // The service and the first copy start again on their world and data: the restored session
    // shows the text still unread.
    // Each stage of the restart waits on its own: the service's and the program's start under
    // the sanitizers, the restored session's connection, then the item.
    const auto again_written = mirvok::testing::status_written_since(dev / "first-again.status");
    mirvok::testing::ScopedProgram again{run_command("first-again", {}, true)};
    EXPECT_FALSE(screen->wait_for_window("", mirvok::testing::kXvfbDeadline, again_written).empty())
        << "no window: " << mirvok::testing::file_bytes(dev / "first-again.log");
    mirvok::testing::TestStatusFile again_status(dev / "first-again.status");
    EXPECT_TRUE(reach(again_status, "the restored session connected", signed_in))
        << mirvok::testing::file_bytes(dev / "first-again.log");
    const auto restored = host->wait_for(
        [&](const TestStatus& s) {
            return s.value("tooltip", "") == "MIRVOK \u00B7 1 条未读" &&
                   s.value("icon_25_25", "") == "#ffd72d3a";
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(restored) << host->last() << "\nthe program: " << again_status.last();
    const std::string again_log = mirvok::testing::file_bytes(dev / "first-again.log");
    EXPECT_NE(again_log.find("Mirvok development service"), std::string::npos) << again_log;
    EXPECT_EQ(again_log.find("the running service's log"), std::string::npos)
        << "the service did not start again: " << again_log;
    EXPECT_TRUE(host->ask("menu 退出 MIRVOK").value_or(TestStatus()).value("ok", false));
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return !still_running(again.pid, exit_status); },
                                            mirvok::testing::kXvfbDeadline,
                                            std::chrono::milliseconds(50)));
    again.pid = -1;
    EXPECT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0);
}

}  // namespace
}  // namespace mirvok::app
