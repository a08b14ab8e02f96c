// The real program's bot tables under Xvfb: the README's run command starts the development
// service and a portable copy, which signs in as 孙悦 and opens the chat with the table bot,
// whose newest message is a paged table of 121 rows. Its bubble's button "共 121 行 · 查看完整表格"
// opens the full-screen viewer and the service logs page 0; "下一页" logs page 1 and the status
// line's pixels change; a drag selects cells at 100 % and again after zooming to 244 %; Escape
// closes the viewer and the main window takes clicks again. Pictures of the screen go under the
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

constexpr const char* kTableBotId = "bot_7a3f0c9e2b5d14a6c8e1";
constexpr const char* kPagedLabel = "共 121 行 · 查看完整表格";

QRect table_rect(const TestStatus& r) {
    return QRect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
}

std::optional<TestStatus> paged_bubble(const TestStatus& s) {
    for (const auto& table : s.value("bot_tables", TestStatus::array())) {
        if (table.value("label", "") == kPagedLabel && table["button"].is_array()) {
            return table;
        }
    }
    return std::nullopt;
}

bool table_viewer_open(const TestStatus& s) {
    return s["table_viewer"].is_object() && s["table_viewer"].value("shown", false);
}

std::optional<QRect> viewer_button(const TestStatus& s, const std::string& id) {
    for (const auto& button : s["table_viewer"].value("buttons", TestStatus::array())) {
        if (button.value("id", "") == id) {
            return table_rect(button["rect"]);
        }
    }
    return std::nullopt;
}

bool service_logged(const test::GalleryRun& run, const std::string& line) {
    const bool logged = mirvok::testing::wait_until(
        [&] { return run.service_log().find(line) != std::string::npos; },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(logged) << line << " not in: " << run.service_log();
    return logged;
}

// The selection's tint: the primary colour over the background, bluer than it is red.
bool tinted(QColor c) {
    return c.blue() > c.red() + 20 && c.value() > 150;
}

TEST(BotTableXvfb, ThePagedTableOpensFullScreenPagesSelectsZoomsAndCloses) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "bot-table";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // 孙悦's list holds the bot's chat alone.
    ASSERT_TRUE(run.open_conversation({"sunyue", "mirvok-demo-5", 1, 157, kTableBotId}, 4));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const std::string& window = run.window();
    const auto reach = [&](const char* what, const test::GalleryRun::State& state) {
        return run.reach(what, state);
    };

    const auto bubble = reach("the paged table's bubble",
                              [](const TestStatus& s) { return paged_bubble(s).has_value(); });
    ASSERT_TRUE(bubble);
    const QRect button = table_rect((*paged_bubble(*bubble))["button"]);
    const QRect table = table_rect((*paged_bubble(*bubble))["table"]);
    EXPECT_EQ(table.height(), 6 * 24) << "the preview's six rows";
    // The window stands at (20, 40) without a frame: its cells' borders and texts on screen.
    const QRect table_on_screen = table.translated(20, 40);
    EXPECT_TRUE(run.screen_shows(artifacts / "bubble.png", [&](const QImage& image) {
        return count_pixels(image, table_on_screen, [](QColor c) { return c.value() < 200; }) > 200;
    })) << "no table in the bubble";

    screen.click(window, button.center().x(), button.center().y());
    const auto opened = reach("the viewer full screen", [](const TestStatus& s) {
        return table_viewer_open(s) && s["table_viewer"].value("full_screen", false);
    });
    ASSERT_TRUE(opened);
    ASSERT_TRUE(service_logged(run, "BOT TABLE PAGE 0\n"));
    const auto first = reach("page 1 of 3 loaded", [](const TestStatus& s) {
        return table_viewer_open(s) && !s["table_viewer"].value("loading", true) &&
               s["table_viewer"].value("status", "") == "第 1 / 3 页 · 1\u201350 / 120 行";
    });
    ASSERT_TRUE(first);
    const QRect canvas = table_rect((*first)["table_viewer"]["canvas"]);
    // The status text sits in the toolbar above the canvas, left of its middle.
    const QRect status_area(canvas.left(), canvas.top() - 54, canvas.width() / 2, 54);
    const fs::path page0_shot = artifacts / "viewer-page-1.png";
    ASSERT_TRUE(run.screen_shows(page0_shot, [](const QImage& image) { return !image.isNull(); }));
    const QImage page0 = QImage(QString::fromStdString(page0_shot.string())).copy(status_area);

    const auto next = viewer_button(*first, "bot-table-next");
    ASSERT_TRUE(next);
    screen.x("xdotool mousemove " + std::to_string(next->center().x()) + " " +
             std::to_string(next->center().y()) + " click 1");
    ASSERT_TRUE(service_logged(run, "BOT TABLE PAGE 1\n"));
    ASSERT_TRUE(reach("page 2 of 3 loaded", [](const TestStatus& s) {
        return table_viewer_open(s) && !s["table_viewer"].value("loading", true) &&
               s["table_viewer"].value("status", "") == "第 2 / 3 页 · 51\u2013100 / 120 行";
    }));
    EXPECT_TRUE(run.screen_shows(artifacts / "viewer-page-2.png", [&](const QImage& image) {
        const QImage now = image.copy(status_area);
        int changed = 0;
        for (int y = 0; y < now.height(); ++y) {
            for (int x = 0; x < now.width(); ++x) {
                changed += now.pixel(x, y) != page0.pixel(x, y) ? 1 : 0;
            }
        }
        return changed > 20;
    })) << "the status line's pixels did not change";

    // A drag from the first data cell over three columns and four rows selects them.
    const QPoint from = canvas.topLeft() + QPoint(16 + 20, 16 + 28 + 10);
    const QPoint to = from + QPoint(2 * 90, 3 * 28);
    screen.x("xdotool mousemove " + std::to_string(from.x()) + " " + std::to_string(from.y()) +
             " mousedown 1 mousemove " + std::to_string(to.x()) + " " + std::to_string(to.y()) +
             " mouseup 1");
    ASSERT_TRUE(reach("a selection", [](const TestStatus& s) {
        return table_viewer_open(s) && s["table_viewer"].value("selected", false);
    }));
    const QRect selected(from, to);
    EXPECT_TRUE(run.screen_shows(artifacts / "viewer-selection-100.png", [&](const QImage& image) {
        return count_pixels(image, selected, tinted) > selected.width() * selected.height() / 2;
    })) << "no tinted selection at 100 %";

    const auto zoom_in = viewer_button(*first, "bot-table-zoom-in");
    ASSERT_TRUE(zoom_in);
    for (int i = 0; i < 4; ++i) {
        screen.x("xdotool mousemove " + std::to_string(zoom_in->center().x()) + " " +
                 std::to_string(zoom_in->center().y()) + " click 1");
    }
    ASSERT_TRUE(reach("zoomed to 244 %", [](const TestStatus& s) {
        return table_viewer_open(s) && s["table_viewer"].value("zoom", "") == "244%";
    }));
    // The zoom kept the canvas's centre: a new drag there selects at 244 %.
    const QPoint middle = canvas.center();
    const QPoint across = middle + QPoint(160, 120);
    screen.x("xdotool mousemove " + std::to_string(middle.x()) + " " + std::to_string(middle.y()) +
             " mousedown 1 mousemove " + std::to_string(across.x()) + " " +
             std::to_string(across.y()) + " mouseup 1");
    ASSERT_TRUE(reach("a selection at 244 %", [](const TestStatus& s) {
        return table_viewer_open(s) && s["table_viewer"].value("selected", false) &&
               s["table_viewer"].value("zoom", "") == "244%";
    }));
    const QRect zoomed_selection(middle, across);
    EXPECT_TRUE(run.screen_shows(artifacts / "viewer-selection-244.png", [&](const QImage& image) {
        return count_pixels(image, zoomed_selection, tinted) >
               zoomed_selection.width() * zoomed_selection.height() / 2;
    })) << "no tinted selection at 244 %";

    // Escape closes the viewer; the main window takes clicks again: the button opens it anew.
    screen.keys("Escape");
    ASSERT_TRUE(reach("the viewer closed", [](const TestStatus& s) {
        return s["table_viewer"].is_null() && s.value("main_active", false);
    }));
    screen.click(window, button.center().x(), button.center().y());
    ASSERT_TRUE(reach("the viewer open again", table_viewer_open));
    screen.keys("Escape");
    EXPECT_TRUE(reach("closed again", [](const TestStatus& s) {
        return s["table_viewer"].is_null() && s.value("main_active", false);
    }));
}

}  // namespace
}  // namespace mirvok::app
