// The real program's avatars under Xvfb, against the development service started to change
// 赵磊's avatar once its first picture is out: the README's run command joins that service and
// starts a portable copy, which signs in as 陈默. The first list row's avatar turns from the
// placeholder into the picture the service serves for it; 赵磊's row turns to the announced
// new picture; the service's log shows that picture downloaded again and every other avatar
// once, but for the two at most that were being fetched when the connection came up.
// Pictures of the list and of a timeline are saved as test artefacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "list_rows.hpp"
#include "served_avatar.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_service_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::kListRowHeight;
using test::list_row_middle;
using test::served_colour;

constexpr const char* kAnnounced = "u-zhao";

// Pixels of `colour` in the left part of the list row `index`.
int pixels_in_row(const QImage& window, std::size_t index, QRgb colour) {
    const int middle = list_row_middle(index);
    return test::pixels_near(
        window, QRect(0, middle - kListRowHeight / 2 + 4, 420, kListRowHeight - 8), colour);
}

// Avatar downloads by path in the service's log.
std::map<std::string, int> avatar_downloads(const std::string& log) {
    std::map<std::string, int> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("GET /v1/") && line.find("/avatar") != std::string::npos) {
            ++found[line.substr(4, line.find(' ', 4) - 4)];
        }
    }
    return found;
}

TEST(AvatarXvfb, ListAvatarsShowTheServedPicturesAndTheAnnouncedOneIsRedrawn) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    mirvok::testing::TempDir dir;
    const fs::path dev = dir.path() / "dev";
    const fs::path state = fs::weakly_canonical(dev / "service");
    fs::create_directories(state);
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all);
    const fs::path service_log = state / "service.log";
    mirvok::testing::ServiceProcess service(state, {"--announce-avatar", kAnnounced}, service_log);
    ASSERT_TRUE(service.started());
    const auto addresses = mirvok::testing::published_addresses(state);
    ASSERT_TRUE(addresses) << mirvok::testing::file_bytes(service_log);
    // The run command joins the service it finds recorded for its state folder.
    mirvok::testing::record_for_run_command(state, addresses->value("pid", 0));

    const auto screen = mirvok::testing::XvfbScreen::start(dir.path() / "screen", "1280x800x24");
    ASSERT_TRUE(screen) << "no X server";
    auto env = mirvok::testing::run_command_environment(dir.path(), dev);
    env["MIRVOK_TEST_STATUS"] = (dev / "copy.status").string();
    const auto written = mirvok::testing::status_written_since(dev / "copy.status");
    const pid_t command =
        screen->launch({"bash", (mirvok::testing::source_dir() / "scripts/run.sh").string()}, env,
                       dev / "copy.log");
    mirvok::testing::TestStatusFile status(dev / "copy.status");
    const std::string window = screen->wait_for_window("", mirvok::testing::kXvfbDeadline, written);
    ASSERT_FALSE(window.empty()) << "no window: " << mirvok::testing::file_bytes(dev / "copy.log");
    screen->x("xdotool windowmove " + window + " 20 40");
    const auto reach = [&](const char* what, const std::function<bool(const TestStatus&)>& state) {
        const auto reached = status.wait_for(state, mirvok::testing::kXvfbDeadline);
        EXPECT_TRUE(reached.has_value()) << what << ": " << status.last();
        return reached;
    };
    ASSERT_TRUE(reach("sign-in window", mirvok::testing::sign_in_ready));
    mirvok::testing::sign_in_with_password(*screen, window, "chenmo", "mirvok-demo-2");
    const auto signed_in = reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 3);
    });
    ASSERT_TRUE(signed_in);
    const JsonValue rows = (*signed_in)["rows"];
    std::size_t announced_row = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value("id", "") == kAnnounced) {
            announced_row = i;
        }
    }
    ASSERT_LT(announced_row, 3u) << rows.dump();
    const std::string first_id = rows[0].value("id", "");

    // Pixels: the first row shows its served picture, the announced row its second one.
    const fs::path list_picture = mirvok::testing::artifacts_dir() / "avatars-list.png";
    fs::create_directories(list_picture.parent_path());
    QImage shown;
    const bool drawn = mirvok::testing::wait_until(
        [&] {
            screen->picture(window, list_picture, std::chrono::milliseconds(2000));
            shown = QImage(QString::fromStdString(list_picture.string()));
            return !shown.isNull() && pixels_in_row(shown, 0, served_colour(first_id, 1)) >= 40 &&
                   pixels_in_row(shown, announced_row, served_colour(kAnnounced, 2)) >= 40;
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(drawn) << "first row " << pixels_in_row(shown, 0, served_colour(first_id, 1))
                       << " px, announced row "
                       << pixels_in_row(shown, announced_row, served_colour(kAnnounced, 2))
                       << " px (first picture "
                       << pixels_in_row(shown, announced_row, served_colour(kAnnounced, 1))
                       << " px)";

    // What the list downloaded (read before a conversation opens, which asks for its avatar
    // again): every avatar once, but for the announced one, downloaded again, and those whose
    // first request was still running when the connection came up: the back-online pass marks
    // them for a refresh, and at most two requests run at a time.
    const std::string log = mirvok::testing::file_bytes(service_log);
    const auto downloads = avatar_downloads(log);
    EXPECT_NE(log.find(std::string("AVATAR ") + kAnnounced + " v2 announced"), std::string::npos)
        << log;
    ASSERT_FALSE(downloads.empty()) << log;
    const std::string announced_path = std::string("/v1/users/") + kAnnounced + "/avatar";
    ASSERT_TRUE(downloads.contains(announced_path)) << log;
    EXPECT_GE(downloads.at(announced_path), 2);
    EXPECT_LE(downloads.at(announced_path), 3);
    int refreshed = 0;
    for (const auto& [path, count] : downloads) {
        EXPECT_LE(count, path == announced_path ? 3 : 2) << path;
        refreshed += count - (path == announced_path ? 2 : 1);
    }
    EXPECT_LE(refreshed, 2) << log;

    // A timeline beside the list.
    screen->click(window, 200, list_row_middle(announced_row));
    reach("the conversation", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == kAnnounced;
    });
    EXPECT_TRUE(screen->picture(window, mirvok::testing::artifacts_dir() / "avatars-timeline.png"));
    mirvok::testing::end_program(command);
    EXPECT_TRUE(service.end());
}

}  // namespace
}  // namespace mirvok::app
