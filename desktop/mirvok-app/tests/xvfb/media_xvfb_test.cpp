// The real program fetching received media, under Xvfb: the README's run command starts the
// development service and a portable copy, which signs in as 陈默 and opens the one-to-one
// gallery with 赵磊. The service's log then shows the gallery's media asked for one at a time,
// newest first, and never the PDF, which is fetched only when opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/build_paths.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMediaArea = "/v1/file/preview/chat/dev/";

// The media paths the log names, in the order it names them, each with its answer's status.
std::vector<std::pair<std::string, std::string>> media_requests(const std::string& log) {
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = std::string("GET ") + kMediaArea;
        if (line.starts_with(prefix)) {
            const std::string rest = line.substr(prefix.size());
            const std::size_t space = rest.find(' ');
            found.emplace_back(rest.substr(0, space), rest.substr(space + 1));
        }
    }
    return found;
}

TEST(MediaXvfb, TheGalleryFetchesItsMediaOneAtATimeNewestFirst) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    mirvok::testing::TempDir dir;
    const fs::path dev = dir.path() / "dev";
    fs::create_directories(dev);
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all);
    const auto screen = mirvok::testing::XvfbScreen::start(dir.path() / "screen", "1280x800x24");
    ASSERT_TRUE(screen) << "no X server";
    const std::map<std::string, std::string> env{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", (dir.path() / "home").string()},
        {"XDG_DATA_HOME", (dir.path() / "share").string()},
        {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
        {"MIRVOK_DEV_DIR", dev.string()},
        {"MIRVOK_DEV_PORT", "0"},
        {"MIRVOK_PRESET", mirvok::testing::binary_dir().filename().string()},
        {"MIRVOK_TEST_STATUS", (dev / "copy.status").string()}};
    pid_t command =
        screen->launch({"bash", (mirvok::testing::source_dir() / "scripts/run.sh").string()}, env,
                       dev / "copy.log");
    mirvok::testing::TestStatusFile status(dev / "copy.status");
    const std::string window = screen->wait_for_window();
    ASSERT_FALSE(window.empty()) << "no window: "
                                 << mirvok::testing::read_text_file(dev / "copy.log");
    screen->x("xdotool windowmove " + window + " 20 40");
    const auto reach = [&](const char* what,
                           const std::function<bool(const mirvok::testing::TestStatus&)>& state) {
        const bool reached = status.wait_for(state, mirvok::testing::kXvfbDeadline).has_value();
        EXPECT_TRUE(reached) << what << ": " << status.last();
        return reached;
    };
    ASSERT_TRUE(reach("sign-in window", mirvok::testing::sign_in_ready));
    screen->focus(window);
    screen->click(window, 190, 243);
    screen->type("chenmo");
    screen->keys("Tab");
    screen->type("mirvok-demo-2");
    screen->click(window, 190, 338);
    ASSERT_TRUE(reach("signed in", [](const mirvok::testing::TestStatus& s) {
        return mirvok::testing::workspace_shown(s) && s.value("connection", 0) == 3 &&
               s["rows"].size() >= 3;
    }));
    // The gallery lists last, under the group and the conversation with 林晓.
    screen->click(window, 200, 281);
    ASSERT_TRUE(reach("the gallery's history", [](const mirvok::testing::TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-zhao" &&
               s["timeline"].value("count", 0u) >= 7;
    }));
    const fs::path service_log = dev / "service" / "service.log";
    // The last of them, whichever walk reaches it last, ends the scan.
    for (const char* last : {"boat.mp4 ", "notes.png "}) {
        EXPECT_TRUE(
            mirvok::testing::wait_for_file_text(service_log, kMediaArea + std::string(last)))
            << last;
    }
    EXPECT_TRUE(screen->picture(window, dir.path() / "gallery.png"));
    mirvok::testing::end_program(command);
    const std::string log = mirvok::testing::read_text_file(service_log);

    const auto requests = media_requests(log);
    std::vector<std::string> paths;
    for (const auto& [path, answer] : requests) {
        paths.push_back(path);
        EXPECT_EQ(answer, "200") << path;
    }
    // Newest first: the lake's preview, the GIF, the video's cover; then the video without a
    // cover and the text under an image's name (its preview, then the original), in the order
    // the visible rows put them.
    const std::vector<std::string> newest = {"lake.png_t640.jpg", "waves.gif", "shore_cover.jpg"};
    ASSERT_GE(paths.size(), newest.size()) << log;
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 3), newest) << log;
    std::vector<std::string> rest(paths.begin() + 3, paths.end());
    EXPECT_LT(std::find(rest.begin(), rest.end(), "notes.png_t640.jpg"),
              std::find(rest.begin(), rest.end(), "notes.png"))
        << log;
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"boat.mp4", "notes.png", "notes.png_t640.jpg"}))
        << log;
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "route.pdf"), 0);
}

}  // namespace
}  // namespace mirvok::app
