// The real program's message menu under Xvfb: the run command starts the development service
// and a portable copy, which signs in as 林晓 and opens her history with 陈默. A right click on
// her newest own text pops the menu up with its quick reactions (read off the screen's pixels);
// 👍 reaches the service (its log) and its chip appears under the text (pixels); 撤回 asks in a
// dialog, whose 撤回 reaches the service (its log) and turns the row into the recall notice.
// Where to click is read from the program's test status; pictures of the screen go under the
// build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <functional>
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
using test::row_of;

// The heart of the quick reactions (Noto Color Emoji's red) and the thumbs-up's yellow.
bool heart_red(QColor c) {
    return c.red() > 180 && c.green() < 90 && c.blue() < 100;
}
bool thumb_yellow(QColor c) {
    return c.red() > 220 && c.green() > 150 && c.blue() < 90;
}

TEST(MessageMenuXvfb, QuickReactionChipAndConfirmedRecallOfAnOwnText) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "message-menu";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // 林晓's list: the weekend group, then the conversation with 陈默 (the second row).
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 219, "u-chen"}, 7));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const fs::path service_log = run.dev() / "service" / "service.log";
    const auto logged = [&](const char* line) {
        return mirvok::testing::wait_for_file_text(service_log, line);
    };

    const auto painted = run.reach("her own text painted", [](const TestStatus& s) {
        return newest_painted_row(s, true).has_value();
    });
    ASSERT_TRUE(painted);
    const TestStatus own = *newest_painted_row(*painted, true);
    const std::uint64_t seq = own.value("seq", 0u);
    const QRect bubble = rect_from(own["bubble"]);
    // Below the bubble's text, where its chips will stand, nothing yellow yet.
    const QRect chip_area(bubble.left() - 8, bubble.top(), bubble.width() + 16,
                          bubble.height() + 48);
    const fs::path before_shot = artifacts / "before.png";
    ASSERT_TRUE(
        run.screen_shows(before_shot, [&](const QImage& image) { return !image.isNull(); }));
    EXPECT_EQ(
        count_pixels(QImage(QString::fromStdString(before_shot.string())), chip_area, thumb_yellow),
        0);

    // The menu with its quick reactions over the text.
    click_at(screen, bubble.center(), 3);
    const QRect bar_area(bubble.center().x() - 250, bubble.center().y() - 80, 500, 110);
    const fs::path menu_shot = artifacts / "menu-with-reactions.png";
    EXPECT_TRUE(run.screen_shows(
        menu_shot,
        [&](const QImage& image) { return count_pixels(image, bar_area, heart_red) > 20; }))
        << "no quick reactions on the screen: " << menu_shot;
    const auto menu = run.reach("the menu's entries", [](const TestStatus& s) {
        return s["popup_entries"].contains("reaction-hit-area-👍") &&
               s["popup_entries"].contains("message-menu-action-5");
    });
    ASSERT_TRUE(menu);
    click_at(screen, rect_from((*menu)["popup_entries"]["reaction-hit-area-👍"]).center(), 1);
    EXPECT_TRUE(logged("POST /v1/reactions 200\n")) << mirvok::testing::file_bytes(service_log);
    const fs::path chip_shot = artifacts / "reaction-chip.png";
    EXPECT_TRUE(run.screen_shows(
        chip_shot,
        [&](const QImage& image) { return count_pixels(image, chip_area, thumb_yellow) > 15; }))
        << "no 👍 chip under the text: " << chip_shot;

    // Recall: the dialog, its 撤回, the service, the notice.
    const auto with_chip = run.reach("the text with its chip", [&](const TestStatus& s) {
        const auto row = row_of(s, seq);
        return row && !(*row)["chips"].empty() && !s.value("menu", true);
    });
    ASSERT_TRUE(with_chip);
    click_at(screen, rect_from((*row_of(*with_chip, seq))["bubble"]).center(), 3);
    const auto again = run.reach("the menu again", [](const TestStatus& s) {
        return s["popup_entries"].contains("message-menu-action-5");
    });
    ASSERT_TRUE(again);
    click_at(screen, rect_from((*again)["popup_entries"]["message-menu-action-5"]).center(), 1);
    const auto dialog = run.reach("the recall's question", [](const TestStatus& s) {
        return s["popup_entries"].contains("confirm-dialog-confirm");
    });
    ASSERT_TRUE(dialog);
    const QRect confirm = rect_from((*dialog)["popup_entries"]["confirm-dialog-confirm"]);
    const fs::path dialog_shot = artifacts / "recall-dialog.png";
    EXPECT_TRUE(run.screen_shows(dialog_shot,
                                 [&](const QImage& image) {
                                     // The emphasised button's accent fill.
                                     return count_pixels(image, confirm, [](QColor c) {
                                                return c.blue() > 150 && c.red() < 120;
                                            }) > confirm.width() * confirm.height() / 3;
                                 }))
        << "no dialog on the screen: " << dialog_shot;
    click_at(screen, confirm.center(), 1);
    EXPECT_TRUE(logged("POST /v1/message/revoke 200\n"))
        << mirvok::testing::file_bytes(service_log);
    EXPECT_TRUE(run.reach("the recall notice", [&](const TestStatus& s) {
        const auto row = row_of(s, seq);
        return row && row->value("notice", false);
    }));
    screen.picture("root", artifacts / "recalled.png", std::chrono::seconds(5));
}

}  // namespace
}  // namespace mirvok::app
