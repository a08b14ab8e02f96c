// The desktop update of the real program under Xvfb: the run command's service offers its
// installer stand-in as version 2.0.1. Signed in as 陈默 on the service's own line, "检查更新"
// shows the offer with "打开下载地址" only (no test line names its address). Pictures of the panel
// before the check and of the offer.
#include <gtest/gtest.h>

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

// Where the settings window shows `control`; none while it does not.
std::optional<QPoint> settings_control(const TestStatus& s, const std::string& control) {
    for (const TestStatus& window : s["utility"]["windows"]) {
        if (window.value("title", "") == "系统设置" && window["controls"].contains(control)) {
            return rect_from(window["controls"][control]).center();
        }
    }
    return std::nullopt;
}

class DesktopUpdateXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mirvok::testing::has_xvfb_tools()) {
            GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
        }
        fs::create_directories(artifacts);
        run.with_window_manager();
    }

    // Signs 陈默 in on the service's own line, opens "系统设置" and checks for an update; the
    // status once the offer shows `button`.
    std::optional<TestStatus> offer(const char* button, const char* before_picture) {
        if (!run.start_signed_out()) {
            return std::nullopt;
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
};

TEST_F(DesktopUpdateXvfb, OnTheServicesOwnLineTheOfferOnlyOpensItsAddress) {
    const auto offered = offer("desktop-update-download", "1-before-the-check.png");
    ASSERT_TRUE(offered);
    EXPECT_FALSE(settings_control(*offered, "desktop-update-install"));
    EXPECT_NE(run.service_log().find("GET /v1/common/appversion/windows/2.0.0 200"),
              std::string::npos);
    EXPECT_TRUE(run.screen().picture("root", artifacts / "2-offer-to-open.png"));
}

}  // namespace
}  // namespace mirvok::app
