// The real program's QR sign-in and custom line catalogue under Xvfb, through the run command
// and the development service. "扫码登录" asks the service for a ticket (its log); the code on the
// screen reads back as the ticket's text, which `scripts/dev-qr.sh scan` answers; the scan
// changes the status under the code (pixels) and the confirmation signs 林晓 in (the log, then
// the window at the workspace's size). With fresh data, "自定义线路…" takes the service's second
// catalogue: the program downloads it (the log), keeps it in "login-catalog.txt", and downloads it
// again at the next start. Where to click comes from the program's test status; pictures of each
// stage go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/qr_reader.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;

QRect window_rect(const TestStatus& r) {
    return QRect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
}

QPoint middle(const TestStatus& r) {
    return window_rect(r).center();
}

// What a command printed on its standard output.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

// The QR text `scripts/dev-qr.sh` answered for `action`, none when it failed.
std::optional<std::string> dev_qr(const fs::path& state, const std::string& action) {
    const std::string printed =
        output_of("MIRVOK_DEV_STATE='" + state.string() + "' bash '" +
                  (mirvok::testing::source_dir() / "scripts/dev-qr.sh").string() + "' " + action);
    const auto answer = parse_json_str(printed);
    if (!answer || !answer->is_object() || !answer->contains("qrcode")) {
        ADD_FAILURE() << "dev-qr.sh " << action << ": " << printed;
        return std::nullopt;
    }
    return answer->value("qrcode", "");
}

class QrSignInXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mirvok::testing::has_xvfb_tools()) {
            GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
        }
        fs::create_directories(artifacts);
    }

    // A picture of the program's window at `name` under the artifacts.
    QImage window_picture(const char* name) {
        const fs::path shot = artifacts / name;
        EXPECT_TRUE(run.screen().picture(run.window(), shot)) << name;
        return QImage(QString::fromStdString(shot.string()));
    }
    bool logged(const char* line) const {
        return mirvok::testing::wait_for_file_text(run.dev() / "service" / "service.log", line);
    }
    // Opens the menu of a sign-in button and picks an item with the keys.
    void pick_from_menu(const char* button, const char* keys) {
        const auto shown = run.reach(
            button, [&](const TestStatus& s) { return s["login_screen"][button].is_array(); });
        ASSERT_TRUE(shown);
        const QPoint at = middle((*shown)["login_screen"][button]);
        run.screen().click(run.window(), at.x(), at.y());
        ASSERT_TRUE(
            run.reach("the menu", [](const TestStatus& s) { return s.value("menu", false); }));
        run.screen().keys(keys);
    }

    const fs::path artifacts = mirvok::testing::artifacts_dir() / "qr-sign-in";
    test::GalleryRun run;
};

TEST_F(QrSignInXvfb, TheShownCodeIsScannedAndConfirmedOnThePhone) {
    ASSERT_TRUE(run.start_signed_out());
    run.screen().focus(run.window());
    pick_from_menu("mode_button", "Down Down Return");
    const auto issued = run.reach("the code shown", [](const TestStatus& s) {
        return s["sign_in"].value("qr", false) && s["login_screen"]["qr_image"].is_array() &&
               s["login_screen"].value("qr_status", "") == "用手机 MIRVOK 扫码";
    });
    ASSERT_TRUE(issued);
    EXPECT_TRUE(logged("GET /v1/user/loginuuid 200"));
    const QRect code = window_rect((*issued)["login_screen"]["qr_image"]);
    const QRect status = window_rect((*issued)["login_screen"]["qr_status_rect"]);
    const QImage waiting = window_picture("1-waiting-for-scan.png");
    const std::optional<std::string> shown = mirvok::testing::read_qr_text(waiting.copy(code));
    ASSERT_TRUE(shown) << "no code read in " << code.x() << "," << code.y();

    const std::optional<std::string> scanned = dev_qr(run.dev() / "service", "scan");
    ASSERT_TRUE(scanned);
    EXPECT_EQ(*shown, *scanned);  // the ticket the phone scanned is the one on the screen
    ASSERT_TRUE(run.reach("scanned", [](const TestStatus& s) {
        return s["login_screen"].value("qr_status", "") == "已扫码，请在手机上确认";
    }));
    const QImage before = waiting.copy(status);
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return window_picture("2-scanned.png").copy(status) != before; },
        mirvok::testing::kXvfbDeadline));

    ASSERT_TRUE(dev_qr(run.dev() / "service", "confirm linxiao"));
    EXPECT_TRUE(logged("POST /v1/user/login_authcode/*** 200"));
    ASSERT_TRUE(run.reach("signed in", mirvok::testing::workspace_shown));
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return run.screen().geometry(run.window()) == "Geometry: 1080x700"; },
        mirvok::testing::kXvfbDeadline))
        << run.screen().geometry(run.window());
    window_picture("3-signed-in.png");
}

TEST_F(QrSignInXvfb, ACustomCatalogueReplacesTheLinesAndIsDownloadedAtTheNextStart) {
    ASSERT_TRUE(run.start_signed_out());
    const auto addresses = mirvok::testing::published_addresses(run.dev() / "service");
    ASSERT_TRUE(addresses);
    const std::string second = addresses->value("second_catalogue_url", "");
    ASSERT_FALSE(second.empty());
    const std::string path = second.substr(second.find("/chat-config/"));
    run.screen().focus(run.window());
    pick_from_menu("line_button", "Up Return");
    const auto opened = run.reach("the dialog", [](const TestStatus& s) {
        return s["login_screen"]["custom_line_dialog"].is_object();
    });
    ASSERT_TRUE(opened);
    // The dialog, a window of its own, has the keyboard once it opened.
    const QPoint input = middle((*opened)["login_screen"]["custom_line_dialog"]["input"]);
    run.screen().click(run.window(), input.x(), input.y());
    run.screen().type(second);
    EXPECT_TRUE(run.screen().picture("root", artifacts / "4-custom-line-dialog.png"));
    const QPoint submit = middle((*opened)["login_screen"]["custom_line_dialog"]["submit"]);
    run.screen().click(run.window(), submit.x(), submit.y());

    EXPECT_TRUE(logged(("GET " + path + " 200").c_str()));
    ASSERT_TRUE(run.reach("the new lines", [](const TestStatus& s) {
        return s["sign_in"].value("lines", 0u) == 2 &&
               !s["sign_in"].value("catalogue_pending", true) &&
               s["login_screen"]["custom_line_dialog"].is_null() &&
               s.value("line_error", "x").empty();
    }));
    window_picture("5-custom-lines.png");
    const fs::path kept = run.dev() / "first" / "data" / "login-catalog.txt";
    EXPECT_EQ(mirvok::testing::file_bytes(kept), second);

    // The next start downloads it: the run command's new service log shows it at once.
    ASSERT_TRUE(run.restart_signed_out());
    EXPECT_TRUE(logged(("GET " + path + " 200").c_str()));
    ASSERT_TRUE(run.reach("the custom lines again", [](const TestStatus& s) {
        return s["sign_in"].value("lines", 0u) == 2;
    }));
    window_picture("6-restarted.png");
}

}  // namespace
}  // namespace mirvok::app
