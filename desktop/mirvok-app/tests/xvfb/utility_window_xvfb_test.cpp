// The real program's system settings window under Xvfb with openbox: the run command starts the
// development service and a portable copy signed in as 陈默. The rail's settings tab opens a
// window named "系统设置", 360 × 560 and centred on the 1280 × 800 screen; with the main window
// in front again, a second click raises that window and opens no other; its close button closes
// it, and the next click opens a fresh one. Where to click comes from the program's test status;
// the windows are read from the X server. A picture of the screen goes under the build tree's
// artifacts.
#include <gtest/gtest.h>

#include <QRect>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::click_at;
using test::rect_from;

// The windows named exactly "系统设置", read off xwininfo's tree (xdotool's name search reads
// only the legacy name, which Qt does not write in UTF-8).
std::vector<std::string> settings_windows(const mirvok::testing::XvfbScreen& screen) {
    std::istringstream tree(screen.x_output("xwininfo -root -tree"));
    std::vector<std::string> found;
    for (std::string line; std::getline(tree, line);) {
        const std::size_t id = line.find("0x");
        if (id != std::string::npos && line.find("\"系统设置\":", id) != std::string::npos) {
            found.push_back(line.substr(id, line.find(' ', id) - id));
        }
    }
    return found;
}

// The one settings window once exactly one shows (empty when that did not come, reported).
std::string one_settings_window(const mirvok::testing::XvfbScreen& screen) {
    std::vector<std::string> found;
    const bool one = mirvok::testing::wait_until(
        [&] {
            found = settings_windows(screen);
            return found.size() == 1;
        },
        mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(50));
    EXPECT_TRUE(one) << found.size() << " windows named 系统设置";
    return one ? found.front() : std::string();
}

// The window's frame on the screen as xwininfo reports it.
QRect x_frame(const mirvok::testing::XvfbScreen& screen, const std::string& window) {
    const std::string info = screen.x_output("xwininfo -id " + window);
    const auto number = [&](const char* label) {
        const std::size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + std::strlen(label)));
    };
    return QRect(number("Absolute upper-left X:"), number("Absolute upper-left Y:"),
                 number("Width:"), number("Height:"));
}

// A window id as xdotool (decimal) or xwininfo (hexadecimal) writes it; 0 for none.
unsigned long x_id(const std::string& text) {
    return text.empty() ? 0 : std::stoul(text, nullptr, 0);
}

// Whether `window` becomes the active window within the deadline.
bool active_is(const mirvok::testing::XvfbScreen& screen, const std::string& window) {
    return mirvok::testing::wait_until(
        [&] { return x_id(screen.x_output("xdotool getactivewindow")) == x_id(window); },
        mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(50));
}

TEST(UtilityWindowXvfb, SettingsTabOpensOneCentredWindowAndAFreshOneAfterItsClose) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "utility-window";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    run.with_window_manager();
    ASSERT_TRUE(run.start_signed_out());
    mirvok::testing::XvfbScreen& screen = run.screen();
    mirvok::testing::sign_in_with_password(screen, run.window(), "chenmo", "mirvok-demo-2");
    const auto signed_in = run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 3) &&
               s["utility"]["settings_tab"].is_array();
    });
    ASSERT_TRUE(signed_in);
    const QPoint tab = rect_from((*signed_in)["utility"]["settings_tab"]).center();
    const QRect centred((1280 - 360) / 2, (800 - 560) / 2, 360, 560);
    const auto one_open = [](const TestStatus& s) {
        const TestStatus& windows = s["utility"]["windows"];
        return windows.size() == 1 && windows[0].value("title", "") == "系统设置";
    };

    click_at(screen, tab, 1);
    const auto opened = run.reach("the settings window", one_open);
    ASSERT_TRUE(opened);
    EXPECT_EQ(rect_from((*opened)["utility"]["windows"][0]["rect"]), centred);
    const std::string first = one_settings_window(screen);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(x_frame(screen, first), centred);
    EXPECT_TRUE(active_is(screen, first)) << "the new window takes the focus";

    // The main window in front, the tab again: the open window comes forward, no other opens.
    screen.x("xdotool windowactivate " + run.window());
    ASSERT_TRUE(active_is(screen, run.window()));
    click_at(screen, tab, 1);
    EXPECT_TRUE(active_is(screen, first)) << "the open window was not raised";
    EXPECT_EQ(settings_windows(screen), std::vector<std::string>{first});
    EXPECT_TRUE(run.reach("still one settings window", one_open));

    const fs::path shot = artifacts / "system-settings-over-main.png";
    EXPECT_TRUE(screen.picture("root", shot)) << shot;

    // Its close button, then the tab: a fresh window, centred again.
    const auto with_close = run.reach("its close button", [&](const TestStatus& s) {
        return one_open(s) && s["utility"]["windows"][0]["close"].is_array();
    });
    ASSERT_TRUE(with_close);
    click_at(screen, rect_from((*with_close)["utility"]["windows"][0]["close"]).center(), 1);
    EXPECT_TRUE(run.reach("the window closed",
                          [](const TestStatus& s) { return s["utility"]["windows"].empty(); }));
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return settings_windows(screen).empty(); },
                                            mirvok::testing::kXvfbDeadline,
                                            std::chrono::milliseconds(50)))
        << "the closed window is still on the screen";
    click_at(screen, tab, 1);
    ASSERT_TRUE(run.reach("a fresh settings window", one_open));
    const std::string fresh = one_settings_window(screen);
    ASSERT_FALSE(fresh.empty());
    EXPECT_NE(fresh, first);
    EXPECT_EQ(x_frame(screen, fresh), centred);
}

}  // namespace
}  // namespace mirvok::app
