// The real program's forwarding and merged-forward details under Xvfb: the run command starts the
// development service and a portable copy, which signs in as 林晓 and opens 周末小队. A right
// click on 陈默's text, "转发", the group's row in the dialog and "转发" send the copy into the
// group (the service's log names the send); the links "查看位置" and "查看转发详情" under the
// group's location and merged forward open the detail panel, the latter with its five cards.
// Where to click is read from the program's test status; pictures of the screen go under the
// build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::count_pixels;

using test::click_at;
using test::newest_painted_row;
using test::rect_from;

// The chosen row's list-hover fill is no white: the dialog shows a chosen row.
bool not_white(QColor c) {
    return c.red() < 245 || c.green() < 245 || c.blue() < 245;
}

TEST(ForwardXvfb, ForwardsATextIntoTheGroupAndShowsTheMergedForwardsCards) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "forward";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // 林晓's list: the weekend group first, with its three days of history.
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 157, "g-weekend"}, 11));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const fs::path service_log = run.dev() / "service" / "service.log";
    const fs::path timeline_shot = artifacts / "group-timeline.png";
    ASSERT_TRUE(
        run.screen_shows(timeline_shot, [&](const QImage& image) { return !image.isNull(); }));

    // Right click on 陈默's text, "转发".
    const auto painted = run.reach("another member's text", [](const TestStatus& s) {
        return newest_painted_row(s, false).has_value();
    });
    ASSERT_TRUE(painted);
    // On its text line: below it, the reactions' row takes no menu.
    const QRect text_bubble = rect_from((*newest_painted_row(*painted, false))["bubble"]);
    click_at(screen, QPoint(text_bubble.center().x(), text_bubble.top() + 18), 3);
    const auto menu = run.reach("the menu's forward entry", [](const TestStatus& s) {
        return s["popup_entries"].contains("message-menu-action-2");
    });
    ASSERT_TRUE(menu);
    click_at(screen, rect_from((*menu)["popup_entries"]["message-menu-action-2"]).center(), 1);

    // The dialog lists the group once the directory came (its contacts without a conversation,
    // as 赵磊, follow 林晓's five conversations below the list's fold): the list is as tall as it
    // gets and the panel stays where it is. Choosing the group enables "转发".
    const auto dialog = run.reach("the forward dialog with its rows", [](const TestStatus& s) {
        return s["forwarding"]["rows"].contains("forward-to-2-g-weekend") &&
               s["forwarding"]["rows"].size() >= 5 &&
               s["pane"]["directory"].value("load_state", 0) == 2;
    });
    ASSERT_TRUE(dialog);
    EXPECT_FALSE((*dialog)["forwarding"].value("confirm_enabled", true));
    const QRect group_row = rect_from((*dialog)["forwarding"]["rows"]["forward-to-2-g-weekend"]);
    click_at(screen, group_row.center(), 1);
    const auto chosen = run.reach("the group chosen", [](const TestStatus& s) {
        return s["forwarding"].value("chosen", "") == "forward-to-2-g-weekend" &&
               s["forwarding"].value("confirm_enabled", false);
    });
    ASSERT_TRUE(chosen);
    const QRect row_now = rect_from((*chosen)["forwarding"]["rows"]["forward-to-2-g-weekend"]);
    const fs::path dialog_shot = artifacts / "dialog-with-chosen-row.png";
    EXPECT_TRUE(run.screen_shows(dialog_shot,
                                 [&](const QImage& image) {
                                     return count_pixels(image, row_now, not_white) >
                                            row_now.width() * row_now.height() / 2;
                                 }))
        << "no chosen row on the screen: " << dialog_shot;
    click_at(screen, rect_from((*chosen)["forwarding"]["confirm"]).center(), 1);
    screen.picture("root", artifacts / "after-confirm.png", std::chrono::seconds(5));
    // The group's 157 messages and the forwarded copy after them.
    EXPECT_TRUE(mirvok::testing::wait_for_file_text(service_log, "SEND u-lin 2:g-weekend seq 158 "))
        << mirvok::testing::file_bytes(service_log)
        << mirvok::testing::file_bytes(run.dev() / "copy.log");
    ASSERT_TRUE(
        run.reach("the dialog closed and the copy in the timeline", [](const TestStatus& s) {
            return s["forwarding"]["dialog"].is_null() && s["timeline"].value("count", 0u) >= 12;
        }));

    // Each detail link in turn: scrolled into the timeline's view and clicked until its panel
    // shows (each scroll and click writes a status line; one step per newest line), pictured
    // and closed. The location (seq 150) stands above the merged forward (seq 153).
    const auto open_detail = [&](const std::string& id, const char* what) {
        return run.reach(what, [&](const TestStatus& s) {
            const TestStatus& f = s["forwarding"];
            if (!f["detail_panel"].is_null()) {
                return true;
            }
            if (!run.newest(s) || !f["timeline_view"].is_array()) {
                return false;
            }
            const QRect view = rect_from(f["timeline_view"]);
            const bool painted = f["detail_links"].contains(id);
            const QRect link = painted ? rect_from(f["detail_links"][id]) : QRect();
            if (painted && view.contains(link)) {
                click_at(screen, link.center(), 1);
            } else {
                click_at(screen, view.center(), painted && link.top() > view.center().y() ? 5 : 4);
            }
            return false;
        });
    };
    const auto location = open_detail("message-detail-150", "the location's panel");
    ASSERT_TRUE(location);
    const QRect location_rect = rect_from((*location)["forwarding"]["detail_panel"]);
    const fs::path location_shot = artifacts / "location-panel.png";
    EXPECT_TRUE(run.screen_shows(location_shot, [&](const QImage& image) {
        return count_pixels(image, location_rect, not_white) > 0;
    }));
    screen.keys("Escape");
    ASSERT_TRUE(run.reach("the location's panel closed", [](const TestStatus& s) {
        return s["forwarding"]["detail_panel"].is_null();
    }));
    ASSERT_TRUE(open_detail("message-detail-153", "the merged forward's panel"));
    const auto panel = run.reach("the panel with five cards", [](const TestStatus& s) {
        return !s["forwarding"]["detail_panel"].is_null() &&
               s["forwarding"].value("detail_cards", 0) == 5;
    });
    ASSERT_TRUE(panel);
    const fs::path panel_shot = artifacts / "merged-forward-panel.png";
    EXPECT_TRUE(run.screen_shows(panel_shot, [&](const QImage& image) {
        return count_pixels(image, rect_from((*panel)["forwarding"]["detail_panel"]), not_white) >
               0;
    }));
}

}  // namespace
}  // namespace mirvok::app
