// The screenshot tool with the real program under Xvfb and openbox, through the README's run
// command (signed in as 陈默, the one-to-one gallery with 赵磊 open): the attachment menu's
// "屏幕截图" opens the overlay "MIRVOK 矩形截图" over the whole 1280 × 800 screen; a drag from
// (200, 150) to (500, 400) closes it and stages "屏幕截图" above the input; Enter sends it, the
// service records the presign and the PUT, and its world keeps a 300 × 250 PNG as the message's
// file. A second capture ended with Escape stages nothing and gives the keyboard back to the
// input. Each step waits on the test status stream, the screen's windows or the service's log; a
// picture of the overlay mid-drag goes under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_service/dev_world.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::centre;

// The overlay's title is "MIRVOK 矩形截图"; xdotool's pattern cannot hold the Chinese part in the
// tests' C locale, and the main window is "MIRVOK" alone.
constexpr const char* kOverlaySearch = "xdotool search --onlyvisible --name '^MIRVOK .'";

// The overlay's window id once one shows; empty when none came.
std::string overlay_window(const test::GalleryRun& run) {
    std::string id;
    mirvok::testing::wait_until(
        [&] {
            id = run.screen().x_output(kOverlaySearch);
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        },
        mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(50));
    return id;
}

bool overlay_gone(const test::GalleryRun& run) {
    return mirvok::testing::wait_until(
        [&] { return run.screen().x_output(kOverlaySearch).empty(); },
        mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(50));
}

// Opens the attachment menu and chooses "屏幕截图"; the overlay's window id, empty when a step did
// not come (reported).
std::string start_capture(test::GalleryRun& run) {
    const auto trigger = run.reach("the attachment trigger", [](const TestStatus& s) {
        return s["attachment"]["trigger"].is_array();
    });
    if (!trigger) {
        return {};
    }
    const auto [tx, ty] = centre((*trigger)["attachment"]["trigger"]);
    run.screen().click(run.window(), tx, ty);
    const auto menu = run.reach("the menu's screenshot entry", [](const TestStatus& s) {
        return s["attachment"]["screenshot"].is_array();
    });
    if (!menu) {
        return {};
    }
    const auto [sx, sy] = centre((*menu)["attachment"]["screenshot"]);
    run.screen().click(run.window(), sx, sy);
    const std::string overlay = overlay_window(run);
    EXPECT_FALSE(overlay.empty()) << "no overlay window";
    return overlay;
}

// The file the service keeps for the newest message of 陈默's conversation with 赵磊.
std::optional<dev::DevWorld::File> newest_file(const fs::path& world_file) {
    auto store = dev::DevStore::open(world_file);
    if (!store) {
        ADD_FAILURE() << store.error();
        return std::nullopt;
    }
    const dev::DevWorld world(std::move(*store));
    const auto page = world.history("u-chen", "u-zhao", dev::kPersonChannel, 0, 1, 0);
    if (!page || !page->contains("messages") || (*page)["messages"].empty()) {
        ADD_FAILURE() << "no newest message";
        return std::nullopt;
    }
    const dev::Json& payload = (*page)["messages"].back()["payload"];
    auto file = world.file(payload.value("url", ""));
    EXPECT_TRUE(file) << payload.dump();
    return file;
}

TEST(ScreenshotXvfb, ADragStagesTheRegionWhichIsSentAndEscapeStagesNothing) {
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "screenshot";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    run.with_window_manager();
    ASSERT_TRUE(run.open_gallery(10));
    const auto before = run.reach("the gallery's newest message", [](const TestStatus& s) {
        return s["timeline"]["newest"].is_object();
    });
    ASSERT_TRUE(before);
    const std::uint64_t newest_before = (*before)["timeline"]["newest"].value("seq", 0u);

    // The drag: the overlay covers the screen, so its points are the screen's.
    const std::string overlay = start_capture(run);
    ASSERT_FALSE(overlay.empty());
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return run.screen().geometry(overlay) == "Geometry: 1280x800"; },
        mirvok::testing::kXvfbDeadline, std::chrono::milliseconds(50)))
        << run.screen().geometry(overlay);
    run.screen().x("xdotool mousemove 200 150 mousedown 1 mousemove 350 275 mousemove 500 400");
    EXPECT_TRUE(run.screen().picture("root", artifacts / "overlay-drag.png"));
    run.screen().x("xdotool mouseup 1");
    EXPECT_TRUE(overlay_gone(run));
    const auto staged =
        run.reach("the screenshot waiting above the input", [](const TestStatus& s) {
            const TestStatus& p = s["attachment"]["pending"];
            return p.is_object() && p.value("state", "") == "ready" &&
                   p.value("label", "") == "屏幕截图" &&
                   s["attachment"].value("input_focused", false);
        });
    ASSERT_TRUE(staged);

    // Sent from the input with Enter.
    const auto [ix, iy] = centre((*staged)["attachment"]["input"]);
    run.screen().click(run.window(), ix, iy);
    run.screen().keys("Return");
    ASSERT_TRUE(run.reach("the sent screenshot", [newest_before](const TestStatus& s) {
        const TestStatus& newest = s["timeline"]["newest"];
        return s["attachment"]["pending"].is_null() && newest.is_object() &&
               !newest.value("pending", true) && newest.value("seq", 0u) > newest_before;
    }));
    run.upload_logged();

    // Escape ends a second capture with nothing staged and the keyboard back in the input.
    const std::string again = start_capture(run);
    ASSERT_FALSE(again.empty());
    run.screen().keys("Escape");
    EXPECT_TRUE(overlay_gone(run));
    EXPECT_TRUE(
        run.reach("the input with the keyboard and nothing staged", [](const TestStatus& s) {
            return s["attachment"]["pending"].is_null() &&
                   s["attachment"].value("input_focused", false);
        }));

    // The service kept the region as the message's file.
    run.end();
    const auto file = newest_file(run.dev() / "service" / "world.db");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->content_type, "image/png");
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(QByteArray::fromStdString(file->bytes), "PNG"));
    EXPECT_EQ(shot.size(), QSize(300, 250));
}

}  // namespace
}  // namespace mirvok::app
