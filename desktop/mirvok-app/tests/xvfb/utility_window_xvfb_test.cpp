// The real program's system settings window under Xvfb with openbox: the run command starts the
// development service and a portable copy signed in as 陈默. The rail's settings tab opens a
// window named "系统设置", 360 × 560 and centred on the 1280 × 800 screen; with the main window
// in front again, a second click raises that window and opens no other; its close button closes
// it, and the next click opens a fresh one. Where to click comes from the program's test status;
// the windows are read from the X server. A picture of the screen goes under the build tree's
// artifacts.
//
// The settings and account windows against the service: night mode writes "dark" to the
// copy's appearance.txt; the media cache section counts the avatars held, "清理" empties it and
// the avatars come back once the window closed; the own avatar opens "个人设置" and the
// service logs the profile read; "修改昵称", a name and Enter put the profile and close the page;
// "登录设备" lists the tablet and its removal reaches the service. Pictures of the five windows go
// under the artifacts.
#include <gtest/gtest.h>

#include <QRect>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
using test::count_of;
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

// Where the pictures of these tests go.
fs::path utility_artifacts() {
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "utility-window";
    fs::create_directories(artifacts);
    return artifacts;
}

// 陈默 signed in on a screen with openbox: the status once the rail's settings tab and own
// avatar show; none (reported) when that did not come.
std::optional<TestStatus> signed_in_as_chenmo(test::GalleryRun& run) {
    run.with_window_manager();
    if (!run.start_signed_out()) {
        return std::nullopt;
    }
    mirvok::testing::sign_in_with_password(run.screen(), run.window(), "chenmo", "mirvok-demo-2");
    return run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 3) &&
               s["utility"]["settings_tab"].is_array() && s["utility"]["profile"].is_array();
    });
}

TEST(UtilityWindowXvfb, SettingsTabOpensOneCentredWindowAndAFreshOneAfterItsClose) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = utility_artifacts();
    test::GalleryRun run;
    const auto signed_in = signed_in_as_chenmo(run);
    ASSERT_TRUE(signed_in);
    mirvok::testing::XvfbScreen& screen = run.screen();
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

// The newly opened utility window titled `title` once its control `control` shows and it takes
// clicks or keys.
test::GalleryRun::State opened_with(std::string title, std::string control) {
    return [title = std::move(title), control = std::move(control)](const TestStatus& s) {
        const TestStatus* window = test::clickable_window(s, title);
        return window != nullptr && window->contains("controls") &&
               (*window)["controls"].contains(control) && (*window)["controls"][control].is_array();
    };
}

// The one open utility window titled `title`, once its control `control` shows.
test::GalleryRun::State window_with(std::string title, std::string control) {
    return [title = std::move(title), control = std::move(control)](const TestStatus& s) {
        for (const TestStatus& window : s["utility"]["windows"]) {
            if (window.value("title", "") == title && window.contains("controls") &&
                window["controls"].contains(control) && window["controls"][control].is_array()) {
                return true;
            }
        }
        return false;
    };
}

QPoint control_of(const TestStatus& s, const std::string& title, const std::string& control) {
    for (const TestStatus& window : s["utility"]["windows"]) {
        if (window.value("title", "") == title && window.contains("controls") &&
            window["controls"].contains(control)) {
            return rect_from(window["controls"][control]).center();
        }
    }
    return {};
}

// The text of line `id` in the open window titled `title`; empty when not shown.
std::string text_of(const TestStatus& s, const std::string& title, const std::string& id) {
    for (const TestStatus& window : s["utility"]["windows"]) {
        if (window.value("title", "") == title && window.contains("texts")) {
            return window["texts"].value(id, "");
        }
    }
    return {};
}

bool titled_open(const TestStatus& s, const std::string& title) {
    for (const TestStatus& window : s["utility"]["windows"]) {
        if (window.value("title", "") == title) {
            return true;
        }
    }
    return false;
}

// The copy's appearance file, wherever its data folder lies under the run.
std::string stored_appearance(const fs::path& run) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(run, error), end; it != end; it.increment(error)) {
        if (it->path().filename() == "appearance.txt") {
            std::ifstream file(it->path());
            std::string text;
            std::getline(file, text);
            return text;
        }
    }
    return {};
}

TEST(UtilityWindowXvfb, SettingsAndAccountWindowsWorkAgainstTheService) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = utility_artifacts();
    test::GalleryRun run;
    const auto signed_in = signed_in_as_chenmo(run);
    ASSERT_TRUE(signed_in);
    mirvok::testing::XvfbScreen& screen = run.screen();
    const auto picture = [&](const char* name) {
        const fs::path shot = artifacts / name;
        EXPECT_TRUE(screen.picture("root", shot)) << shot;
    };
    const auto close_window = [&](const std::string& title) {
        const auto open = run.reach(title.c_str(), [&](const TestStatus& s) {
            for (const TestStatus& window : s["utility"]["windows"]) {
                if (window.value("title", "") == title && window.contains("close") &&
                    window["close"].is_array()) {
                    return true;
                }
            }
            return false;
        });
        ASSERT_TRUE(open);
        for (const TestStatus& window : (*open)["utility"]["windows"]) {
            if (window.value("title", "") == title) {
                click_at(screen, rect_from(window["close"]).center(), 1);
            }
        }
        EXPECT_TRUE(run.reach("the window closed",
                              [&](const TestStatus& s) { return !titled_open(s, title); }));
    };

    // System settings: night mode is stored.
    click_at(screen, rect_from((*signed_in)["utility"]["settings_tab"]).center(), 1);
    const auto settings = run.reach("系统设置", opened_with("系统设置", "change-appearance"));
    ASSERT_TRUE(settings);
    picture("system-settings.png");
    click_at(screen, control_of(*settings, "系统设置", "change-appearance"), 1);
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return stored_appearance(run.dir()) == "dark"; },
                                            mirvok::testing::kXvfbDeadline))
        << "appearance.txt: " << stored_appearance(run.dir());
    picture("system-settings-night.png");

    // The media cache: the avatars the window holds are counted; "清理" empties the caches and
    // nothing is downloaded again until the window closes, which fetches the avatars anew.
    const std::string empty_line = "内存中的媒体数据 · 0 B";
    const auto holding = run.reach("bytes held", [&](const TestStatus& s) {
        const std::string line = text_of(s, "系统设置", "media-cache-size");
        return line.starts_with("内存中的媒体数据 · ") && line != empty_line &&
               window_with("系统设置", "clear-media-cache")(s);
    });
    ASSERT_TRUE(holding);
    click_at(screen, control_of(*holding, "系统设置", "clear-media-cache"), 1);
    const auto cleared = run.reach("the cache cleared", [&](const TestStatus& s) {
        return text_of(s, "系统设置", "media-cache-status") == "原图缓存已清理" &&
               text_of(s, "系统设置", "media-cache-size") == empty_line;
    });
    EXPECT_TRUE(cleared);
    picture("system-settings-cache-cleared.png");
    close_window("系统设置");
    click_at(screen, rect_from((*signed_in)["utility"]["settings_tab"]).center(), 1);
    EXPECT_TRUE(run.reach("the avatars held again", [&](const TestStatus& s) {
        const std::string line = text_of(s, "系统设置", "media-cache-size");
        return line.starts_with("内存中的媒体数据 · ") && line != empty_line;
    })) << "nothing fetched again after the window closed";
    close_window("系统设置");

    // The own avatar: the personal settings, which read the own profile.
    const std::size_t reads_before = count_of(run.service_log(), "GET /v1/users/u-chen 200");
    click_at(screen, rect_from((*signed_in)["utility"]["profile"]).center(), 1);
    const auto personal = run.reach("个人设置", opened_with("个人设置", "account-tool-0"));
    ASSERT_TRUE(personal);
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return count_of(run.service_log(), "GET /v1/users/u-chen 200") > reads_before; },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    picture("personal-settings.png");

    // The nickname page: a name and Enter save it, and the page goes.
    click_at(screen, control_of(*personal, "个人设置", "account-tool-0"), 1);
    ASSERT_TRUE(run.reach("修改昵称", opened_with("修改昵称", "nickname_input")));
    picture("nickname.png");
    screen.keys("ctrl+a");
    screen.type("chenmo-2");
    screen.keys("Return");
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return count_of(run.service_log(), "PUT /v1/user/current 200") == 1; },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    EXPECT_TRUE(run.reach("the nickname page gone",
                          [](const TestStatus& s) { return !titled_open(s, "修改昵称"); }));

    // The own QR code.
    const auto personal_again = run.reach("个人设置", window_with("个人设置", "account-tool-1"));
    ASSERT_TRUE(personal_again);
    click_at(screen, control_of(*personal_again, "个人设置", "account-tool-1"), 1);
    ASSERT_TRUE(
        run.reach("我的二维码", [](const TestStatus& s) { return titled_open(s, "我的二维码"); }));
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return count_of(run.service_log(), "GET /v1/user/qrcode 200") == 1; },
        mirvok::testing::kXvfbDeadline));
    picture("own-qr-code.png");
    close_window("我的二维码");

    // The login devices: the tablet listed, its removal confirmed reaches the service.
    const auto personal_last = run.reach("个人设置", window_with("个人设置", "account-tool-2"));
    ASSERT_TRUE(personal_last);
    click_at(screen, control_of(*personal_last, "个人设置", "account-tool-2"), 1);
    const auto devices =
        run.reach("the tablet listed", opened_with("登录设备", "remove-device-dev-tablet-chen"));
    ASSERT_TRUE(devices);
    picture("login-devices.png");
    click_at(screen, control_of(*devices, "登录设备", "remove-device-dev-tablet-chen"), 1);
    const auto asked = run.reach("the confirmation", [](const TestStatus& s) {
        return s.contains("popup_entries") &&
               s["popup_entries"].contains("confirm-dialog-confirm") &&
               s["popup_entries"]["confirm-dialog-confirm"].is_array();
    });
    ASSERT_TRUE(asked);
    click_at(screen, rect_from((*asked)["popup_entries"]["confirm-dialog-confirm"]).center(), 1);
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            return count_of(run.service_log(), "DELETE /v1/user/devices/dev-tablet-chen 200") == 1;
        },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    EXPECT_TRUE(run.reach("the tablet gone", [](const TestStatus& s) {
        return window_with("登录设备", "login-device-dev-tablet-chen")(s) == false &&
               titled_open(s, "登录设备");
    }));
}

}  // namespace
}  // namespace mirvok::app
