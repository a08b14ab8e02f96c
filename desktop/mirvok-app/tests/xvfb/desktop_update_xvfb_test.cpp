// The desktop update of the real program under Xvfb: the run command's service offers its
// installer stand-in as version 2.0.1. Signed in as 陈默 on the service's own line, "检查更新"
// shows the offer with "打开下载地址" only (no test line names its address). Signed in on the test
// line "本机测试线路", it shows "立即更新": its click downloads the installer through the route's
// redirect to the storage (the service's log), starts it with the silent switches (and the
// portable copy's extras) in the copy's folder, and the program ends. Pictures of the panel before
// the check and of both offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Where the settings window shows `control` once it takes clicks; none while it does not.
std::optional<QPoint> settings_control(const TestStatus& s, const std::string& control) {
    const TestStatus* window = test::clickable_window(s, "系统设置");
    if (window == nullptr || !(*window)["controls"].contains(control)) {
        return std::nullopt;
    }
    return rect_from((*window)["controls"][control]).center();
}

class DesktopUpdateXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mirvok::testing::has_xvfb_tools()) {
            GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
        }
        fs::create_directories(artifacts);
        run.with_window_manager();
        run.with_environment("MIRVOK_INSTALLER_RECORD", record.string());
    }

    // Signs 陈默 in on the line at `line` of the selector, opens "系统设置" and checks for an
    // update; the status once the offer shows `button`.
    std::optional<TestStatus> offer_on_line(unsigned line, const char* button,
                                            const char* before_picture) {
        if (!run.start_signed_out()) {
            return std::nullopt;
        }
        if (line > 0) {
            const auto shown = run.reach("the line button", [](const TestStatus& s) {
                return s["login_screen"]["line_button"].is_array();
            });
            if (!shown) {
                return std::nullopt;
            }
            // The sign-in screen's places are the window's own.
            const QPoint at = rect_from((*shown)["login_screen"]["line_button"]).center();
            run.screen().click(run.window(), at.x(), at.y());
            if (!run.reach("the line menu",
                           [](const TestStatus& s) { return s.value("menu", false); })) {
                return std::nullopt;
            }
            run.screen().keys("Down Down Return");  // the menu opens with nothing highlighted
            if (!run.reach("the test line", [&](const TestStatus& s) {
                    return s["sign_in"].value("selected", 99u) == line;
                })) {
                return std::nullopt;
            }
        }
        mirvok::testing::sign_in_with_password(run.screen(), run.window(), "chenmo",
                                               "mirvok-demo-2");
        const auto signed_in = run.reach("signed in", [](const TestStatus& s) {
            return mirvok::testing::workspace_connected(s, 3) &&
                   s["utility"]["settings_tab"].is_array();
        });
        if (!signed_in) {
            return std::nullopt;
        }
        click_at(run.screen(), rect_from((*signed_in)["utility"]["settings_tab"]).center(), 1);
        const auto panel = run.reach("the settings with the check", [](const TestStatus& s) {
            return settings_control(s, "check-desktop-update").has_value();
        });
        if (!panel) {
            return std::nullopt;
        }
        EXPECT_TRUE(run.screen().picture("root", artifacts / before_picture));
        click_at(run.screen(), *settings_control(*panel, "check-desktop-update"), 1);
        return run.reach(button, [&](const TestStatus& s) {
            return s["utility"]["update"].value("state", -1) == 3 &&
                   settings_control(s, button).has_value();
        });
    }

    const fs::path artifacts = mirvok::testing::artifacts_dir() / "desktop-update";
    test::GalleryRun run;
    const fs::path record = run.dir() / "installer-record.txt";
};

TEST_F(DesktopUpdateXvfb, OnTheServicesOwnLineTheOfferOnlyOpensItsAddress) {
    const auto offered = offer_on_line(0, "desktop-update-download", "1-before-the-check.png");
    ASSERT_TRUE(offered);
    EXPECT_FALSE(settings_control(*offered, "desktop-update-install"));
    EXPECT_NE(run.service_log().find("GET /v1/common/appversion/windows/2.0.0 200"),
              std::string::npos);
    EXPECT_TRUE(run.screen().picture("root", artifacts / "2-offer-to-open.png"));
}

TEST_F(DesktopUpdateXvfb, OnTheTestLineTheInstallerIsDownloadedStartedAndTheProgramEnds) {
    const auto offered = offer_on_line(1, "desktop-update-install", "1-before-the-check.png");
    ASSERT_TRUE(offered);
    EXPECT_FALSE(settings_control(*offered, "desktop-update-download"));
    EXPECT_TRUE(run.screen().picture("root", artifacts / "3-offer-to-install.png"));

    click_at(run.screen(), *settings_control(*offered, "desktop-update-install"), 1);
    // The download runs (or failed, said in its text) until the program ends.
    const auto taken = run.reach("the download started", [](const TestStatus& s) {
        return s["utility"]["update"].value("state", -1) != 3;
    });
    ASSERT_TRUE(taken) << mirvok::testing::file_bytes(run.dev() / "copy.log");
    EXPECT_NE((*taken)["utility"]["update"].value("state", -1), 6)
        << (*taken)["utility"]["update"].dump();
    const auto ended = run.ended_by_itself();
    ASSERT_TRUE(ended) << "the program did not end: " << run.service_log();
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    ASSERT_TRUE(mirvok::testing::wait_until([&] { return fs::exists(record); },
                                            mirvok::testing::kXvfbDeadline));
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // The copy's folder, then the silent switches, the program's id, its folder and, the copy
    // being portable, its two extras.
    ASSERT_EQ(lines.size(), 12u) << mirvok::testing::file_bytes(record);
    const std::string copy = fs::canonical(run.dev() / "first").string();
    EXPECT_EQ(lines[0], copy);
    const std::string pid = lines[8].substr(std::min(lines[8].size(), sizeof "/QVUPDATEPID=" - 1));
    EXPECT_TRUE(!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos)
        << lines[8];
    lines[8].resize(lines[8].size() - pid.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 1, lines.end()),
        (std::vector<std::string>{"/SP-", "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/NOCANCEL",
                                  "/NOCLOSEAPPLICATIONS", "/NORESTARTAPPLICATIONS",
                                  "/QVUPDATEPID=", "/DIR=" + copy, "/QVPORTABLE=1", "/NOICONS"}));
    const std::string log = run.service_log();
    EXPECT_NE(log.find("GET /v1/file/preview/download/windows/dev/MIRVOK-2.0.1-setup.exe 302"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("STORAGE GET /download/windows/dev/MIRVOK-2.0.1-setup.exe 200"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace mirvok::app
