// The real program's group sidebar under Xvfb: the run command starts the development service
// and a portable copy, which signs in as 林晓 (the owner of 周末小队) and opens the group.
// "group-sidebar-toggle" opens the sidebar: the window's right edge changes on the screen. Her
// "edit-group-announcement" opens the editor; a new notice typed and saved reaches the service
// (its log) and the sidebar's notice box changes on the screen. Where to click is read from the
// program's test status; pictures go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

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

// The pixels of `area` that differ between two pictures of the screen.
int changed_pixels(const QImage& before, const QImage& after, const QRect& area) {
    int changed = 0;
    const QRect inside = area.intersected(before.rect()).intersected(after.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

QImage picture(const fs::path& path) {
    return QImage(QString::fromStdString(path.string()));
}

TEST(GroupSidebarXvfb, TheToggleOpensItAndASavedNoticeReachesTheService) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "group-sidebar";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 157, "g-weekend"}, 11));
    mirvok::testing::XvfbScreen& screen = run.screen();

    const auto closed = run.reach("the toggle, no sidebar", [](const TestStatus& s) {
        return s["group_sidebar"]["toggle"].is_array() && s["group_sidebar"]["sidebar"].is_null();
    });
    ASSERT_TRUE(closed);
    const fs::path before = artifacts / "closed.png";
    screen.picture("root", before, std::chrono::seconds(5));
    const QImage closed_screen = picture(before);
    const QRect toggle = rect_from((*closed)["group_sidebar"]["toggle"]);
    const QRect pane = rect_from((*closed)["group_sidebar"]["pane"]);
    // The pane's right edge below the header, where the sidebar comes.
    const QRect right_edge(pane.right() - 200, toggle.bottom() + 20, 190,
                           pane.bottom() - toggle.bottom() - 40);

    click_at(screen, toggle.center(), 1);
    const auto open = run.reach("the sidebar with the edit button", [](const TestStatus& s) {
        return s["group_sidebar"]["sidebar"].is_array() && s["group_sidebar"]["edit"].is_array();
    });
    ASSERT_TRUE(open);
    const fs::path opened = artifacts / "open.png";
    EXPECT_TRUE(run.screen_shows(opened,
                                 [&](const QImage& image) {
                                     return changed_pixels(closed_screen, image, right_edge) > 500;
                                 }))
        << "the right edge did not change: " << opened;
    const QRect sidebar = rect_from((*open)["group_sidebar"]["sidebar"]);
    EXPECT_EQ(sidebar.right(), pane.right());
    const QImage open_screen = picture(opened);
    // The announcement's part of the sidebar, above the member list.
    const QRect notice_area(sidebar.left() + 2, sidebar.top(), sidebar.width() - 4, 120);

    click_at(screen, rect_from((*open)["group_sidebar"]["edit"]).center(), 1);
    const auto editor = run.reach("the editor", [](const TestStatus& s) {
        return s["group_sidebar"]["editor_input"].is_array() &&
               s["group_sidebar"]["editor_save"].is_array();
    });
    ASSERT_TRUE(editor);
    click_at(screen, rect_from((*editor)["group_sidebar"]["editor_input"]).center(), 1);
    screen.keys("ctrl+a");
    const std::string notice = "Saturday 8:00 at the north gate";
    screen.type(notice);
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            screen.picture("root", artifacts / "editor.png", std::chrono::seconds(5));
            return changed_pixels(open_screen, picture(artifacts / "editor.png"),
                                  rect_from((*editor)["group_sidebar"]["editor_input"])) > 200;
        },
        mirvok::testing::kXvfbDeadline))
        << "the typed notice did not show";
    click_at(screen, rect_from((*editor)["group_sidebar"]["editor_save"]).center(), 1);
    EXPECT_TRUE(mirvok::testing::wait_for_file_text(run.dev() / "service" / "service.log",
                                                    "NOTICE u-lin g-weekend 31\n"))
        << run.service_log();
    const auto saved =
        run.reach("the editor closed, the new notice shown", [&](const TestStatus& s) {
            return s["group_sidebar"]["editor_input"].is_null() &&
                   s["group_sidebar"].value("notice_text", "") == notice;
        });
    ASSERT_TRUE(saved);
    const fs::path after = artifacts / "saved.png";
    EXPECT_TRUE(run.screen_shows(
        after,
        [&](const QImage& image) { return changed_pixels(open_screen, image, notice_area) > 100; }))
        << "the notice box did not change: " << after;
}

}  // namespace
}  // namespace mirvok::app
