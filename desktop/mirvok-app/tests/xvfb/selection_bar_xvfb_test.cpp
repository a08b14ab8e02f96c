// The real program's message selection under Xvfb: the run command starts the development
// service and a portable copy, which signs in as 林晓 and opens her history with 陈默. Three rows
// are picked through the message menu's "选择" (each row's highlight read off the screen's pixels);
// the bar between the timeline and the composer reads "已选 3 条消息"; its "删除" asks in a
// dialog, whose "删除" reaches the service as one deletion of the three (its log) and the rows
// go. Where to click is read from the program's test status; pictures of the screen, the bar's
// among them, go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
using test::count_of;
using test::rect_from;
using test::row_of;

// The sequences of the painted message rows with a bubble, newest first.
std::vector<std::uint64_t> painted_messages(const TestStatus& s) {
    std::vector<std::uint64_t> out;
    for (const auto& row : s.value("message_rows", TestStatus::array())) {
        if (!row.value("notice", true) && row["bubble"].is_array() && row.value("seq", 0u) > 0) {
            out.push_back(row.value("seq", 0u));
        }
    }
    std::ranges::sort(out, std::greater<>());
    return out;
}

// The pixels of the selection's muted surface (#EAF2FF) on the bubble's middle line beside it,
// across the row: the picked row's column is filled with it.
int highlight_beside(const QImage& image, const QRect& bubble) {
    const QRect line(bubble.left() - 300, bubble.center().y() - 1, bubble.width() + 600, 3);
    return test::count_pixels(image, line,
                              [](QColor c) {
                                  return std::abs(c.red() - 0xEA) < 10 &&
                                         std::abs(c.green() - 0xF2) < 10 &&
                                         std::abs(c.blue() - 0xFF) < 10;
                              }) -
           test::count_pixels(image, bubble.intersected(line), [](QColor c) {
               return std::abs(c.red() - 0xEA) < 10 && std::abs(c.green() - 0xF2) < 10 &&
                      std::abs(c.blue() - 0xFF) < 10;
           });
}

TEST(SelectionBarXvfb, ThreePickedThroughTheMenuAndDeletedInOneRequest) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "selection-bar";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 219, "u-chen"}, 7));
    mirvok::testing::XvfbScreen& screen = run.screen();

    const auto painted = run.reach("three message rows painted", [](const TestStatus& s) {
        return painted_messages(s).size() >= 3 && s["selection_bar"].is_null();
    });
    ASSERT_TRUE(painted);
    const std::vector<std::uint64_t> newest = painted_messages(*painted);
    const std::vector<std::uint64_t> picked(newest.begin(), newest.begin() + 3);

    for (std::size_t i = 0; i < picked.size(); ++i) {
        const std::uint64_t seq = picked[i];
        SCOPED_TRACE("row " + std::to_string(seq));
        const auto shown = run.reach("the row, no menu open", [&](const TestStatus& s) {
            const auto row = row_of(s, seq);
            return row && (*row)["bubble"].is_array() && !s.value("menu", true);
        });
        ASSERT_TRUE(shown);
        const fs::path before = artifacts / ("before-" + std::to_string(i) + ".png");
        screen.picture("root", before, std::chrono::seconds(5));
        const int unpicked = highlight_beside(QImage(QString::fromStdString(before.string())),
                                              rect_from((*row_of(*shown, seq))["bubble"]));
        click_at(screen, rect_from((*row_of(*shown, seq))["bubble"]).center(), 3);
        const auto menu = run.reach("the menu's 选择", [](const TestStatus& s) {
            return s["popup_entries"].contains("message-menu-action-3");
        });
        ASSERT_TRUE(menu);
        click_at(screen, rect_from((*menu)["popup_entries"]["message-menu-action-3"]).center(), 1);
        const auto selected = run.reach("the row selected", [&](const TestStatus& s) {
            const auto row = row_of(s, seq);
            return row && row->value("selected", false) && (*row)["bubble"].is_array() &&
                   !s.value("menu", true);
        });
        ASSERT_TRUE(selected);
        // Read where the row is now: the bar's arrival may have moved it.
        const QRect bubble = rect_from((*row_of(*selected, seq))["bubble"]);
        const fs::path after = artifacts / ("picked-" + std::to_string(i) + ".png");
        EXPECT_TRUE(run.screen_shows(
            after,
            [&](const QImage& image) { return highlight_beside(image, bubble) > unpicked + 100; }))
            << "no highlight beside the picked row (" << unpicked << " before): " << after;
    }

    const auto bar = run.reach("the bar counts three", [](const TestStatus& s) {
        return s["selection_bar"].is_object() &&
               s["selection_bar"].value("text", "") == "已选 3 条消息" &&
               s["selection_bar"]["buttons"]["delete-selected-messages"].value("enabled", false);
    });
    ASSERT_TRUE(bar);
    const QRect bar_rect = rect_from((*bar)["selection_bar"]["rect"]);
    const fs::path bar_shot = artifacts / "selection-bar.png";
    ASSERT_TRUE(run.screen_shows(bar_shot, [](const QImage& image) { return !image.isNull(); }));
    QImage(QString::fromStdString(bar_shot.string()))
        .copy(bar_rect.adjusted(-4, -4, 4, 4))
        .save(QString::fromStdString((artifacts / "selection-bar-only.png").string()));

    const std::string log_before = run.service_log();
    click_at(
        screen,
        rect_from((*bar)["selection_bar"]["buttons"]["delete-selected-messages"]["rect"]).center(),
        1);
    const auto dialog = run.reach("the deletion's question", [](const TestStatus& s) {
        return s["popup_entries"].contains("confirm-dialog-confirm");
    });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(count_of(run.service_log(), "DELETE /v1/message "),
              count_of(log_before, "DELETE /v1/message "))
        << "nothing before the answer";
    screen.picture("root", artifacts / "delete-dialog.png", std::chrono::seconds(5));
    click_at(screen, rect_from((*dialog)["popup_entries"]["confirm-dialog-confirm"]).center(), 1);
    EXPECT_TRUE(mirvok::testing::wait_for_file_text(run.dev() / "service" / "service.log",
                                                    "DELETE /v1/message 200\n"))
        << run.service_log();
    EXPECT_TRUE(run.reach("the three rows gone", [&](const TestStatus& s) {
        return std::ranges::none_of(picked,
                                    [&](std::uint64_t seq) { return row_of(s, seq).has_value(); });
    }));
    EXPECT_EQ(count_of(run.service_log(), "DELETE /v1/message ") -
                  count_of(log_before, "DELETE /v1/message "),
              1u)
        << "one request for the three: " << run.service_log();
    screen.picture("root", artifacts / "deleted.png", std::chrono::seconds(5));
}

}  // namespace
}  // namespace mirvok::app
