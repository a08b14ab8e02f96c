// The real program fetching received media, under Xvfb: the README's run command starts the
// development service and a portable copy, which signs in as 陈默 and opens the one-to-one
// gallery with 赵磊. The service's log then shows the gallery's media asked for one at a time,
// newest first, and never the PDF, which is fetched only when opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gallery_run.hpp"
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
    test::GalleryRun run;
    ASSERT_TRUE(run.open_gallery(7));
    const fs::path service_log = run.dev() / "service" / "service.log";
    // The last of them, whichever walk reaches it last, ends the scan; then the bytes of the
    // video that plays in its card.
    for (const char* last : {"boat.mp4 ", "notes.png ", "shore.mp4 "}) {
        EXPECT_TRUE(
            mirvok::testing::wait_for_file_text(service_log, kMediaArea + std::string(last)))
            << last;
    }
    EXPECT_TRUE(run.screen().picture(run.window(), run.dir() / "gallery.png"));
    run.end();
    const std::string log = mirvok::testing::file_bytes(service_log);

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
    // The newest visible video's bytes for its card's preview, once the cards have theirs.
    EXPECT_EQ(paths.back(), "shore.mp4") << log;
    std::vector<std::string> rest(paths.begin() + 3, paths.end() - 1);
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
