// The real program's bot tables under Xvfb: the README's run command starts the development
// service and a portable copy, which signs in as 孙悦 and opens the chat with the table bot,
// whose newest message is a paged table of 121 rows. Its bubble's button "共 121 行 · 查看完整表格"
// opens the full-screen viewer and the service logs page 0; "下一页" logs page 1 and the status
// line's pixels change; a drag selects cells at 100 % and again after zooming to 244 %; Escape
// closes the viewer and the main window takes clicks again. The keyboard under the bot's newest
// message: "刷新数据" stays pending while the service holds the callback, then the bot's answer
// shows in the "Bot 回复" dialog; the viewer's "导出 Excel" writes the whole table, all three
// pages read, into the path typed into the save dialog. Pictures of the screen go under the
// build tree's artifacts.
#include <gtest/gtest.h>

#include <zip.h>
#include <QImage>

#include <filesystem>
#include <fstream>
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
constexpr const char* kBotAnswer = "已刷新：共 120 行数据";
// 孙悦's list holds the bot's chat alone: a text, three tables and the keyboard.
const test::GalleryRun::Conversation kBotChat{"sunyue", "mirvok-demo-5", 1, 157, kTableBotId};
constexpr unsigned kBotChatMessages = 5;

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
    ASSERT_TRUE(run.open_conversation(kBotChat, kBotChatMessages));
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
    ASSERT_TRUE(run.logged("BOT TABLE PAGE 0\n"));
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
    ASSERT_TRUE(run.logged("BOT TABLE PAGE 1\n"));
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

std::optional<TestStatus> bot_button(const TestStatus& s, const std::string& suffix) {
    for (const auto& button : s.value("bot_buttons", TestStatus::array())) {
        const std::string id = button.value("id", "");
        if (id.size() >= suffix.size() && id.ends_with(suffix)) {
            return button;
        }
    }
    return std::nullopt;
}

// The "Bot 回复" dialog with the bot's answer.
std::optional<TestStatus> reply_dialog(const TestStatus& s) {
    for (const auto& reply : s.value("bot_replies", TestStatus::array())) {
        if (reply.value("text", "") == kBotAnswer) {
            return reply;
        }
    }
    return std::nullopt;
}

bool replied(const TestStatus& s) {
    return reply_dialog(s).has_value();
}

// The number of rows of the workbook's first sheet, counted in its XML; none when unreadable.
std::optional<std::size_t> workbook_rows(const fs::path& file) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return std::nullopt;
    }
    std::string xml;
    if (zip_file_t* sheet = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0)) {
        char chunk[65536];
        zip_int64_t got = 0;
        while ((got = zip_fread(sheet, chunk, sizeof chunk)) > 0) {
            xml.append(chunk, static_cast<std::size_t>(got));
        }
        zip_fclose(sheet);
    }
    zip_close(archive);
    if (xml.empty()) {
        return std::nullopt;
    }
    std::size_t rows = 0;
    for (std::size_t at = xml.find("<row "); at != std::string::npos;
         at = xml.find("<row ", at + 1)) {
        ++rows;
    }
    return rows;
}

TEST(BotTableXvfb, TheKeyboardsAnswerShowsInItsDialogAndTheTableExportsEveryRow) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "bot-keyboard";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    const fs::path hold = run.dir() / "hold-bot-callbacks";
    std::ofstream(hold) << "held\n";
    run.serve_with({"--hold-bot-callbacks", hold.string()});
    ASSERT_TRUE(run.open_conversation(kBotChat, kBotChatMessages));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const std::string& window = run.window();

    const auto shown = run.reach("the keyboard's refresh button", [](const TestStatus& s) {
        return bot_button(s, "-0-0").has_value();
    });
    ASSERT_TRUE(shown);
    const QRect refresh = table_rect((*bot_button(*shown, "-0-0"))["rect"]);
    EXPECT_FALSE((*bot_button(*shown, "-0-0")).value("pending", true));
    screen.click(window, refresh.center().x(), refresh.center().y());
    ASSERT_TRUE(run.logged("BOT CALLBACK u-sun refresh-table\n"));
    ASSERT_TRUE(run.reach("the pressed button pending", [](const TestStatus& s) {
        const auto button = bot_button(s, "-0-0");
        return button && button->value("pending", false);
    }));
    // The pending colours (light: 0xE3EBF2, nearly opaque over the timeline) fill the button:
    // read off a picture of the window itself, in the status's window coordinates. The service
    // holds the press for at most 4 seconds: the picture counts when the button was still
    // pending after it was taken.
    const fs::path pending_shot = artifacts / "keyboard-pending.png";
    ASSERT_TRUE(screen.picture(window, pending_shot, std::chrono::seconds(2)));
    const auto after = bot_button(run.newest_status(), "-0-0");
    if (after && after->value("pending", false)) {
        const QRect inside = refresh.adjusted(3, 3, -3, -3);
        EXPECT_GT(count_pixels(QImage(QString::fromStdString(pending_shot.string())), inside,
                               [](QColor c) {
                                   return std::abs(c.red() - 0xE3) + std::abs(c.green() - 0xEB) +
                                              std::abs(c.blue() - 0xF2) <
                                          24;
                               }),
                  inside.width() * inside.height() / 3)
            << "no pending look on the pressed button";
    }
    fs::remove(hold);
    const auto answered = run.reach("the bot's answer in its dialog", [](const TestStatus& s) {
        const auto button = bot_button(s, "-0-0");
        const auto dialog = reply_dialog(s);
        return dialog && (*dialog)["ok"].is_array() && button && !button->value("pending", true);
    });
    ASSERT_TRUE(answered);
    EXPECT_TRUE(run.screen_shows(artifacts / "bot-reply.png",
                                 [](const QImage& image) { return !image.isNull(); }));
    const QRect ok = table_rect((*reply_dialog(*answered))["ok"]);
    screen.x("xdotool mousemove " + std::to_string(ok.center().x()) + " " +
             std::to_string(ok.center().y()) + " click 1");
    ASSERT_TRUE(run.reach("the dialog closed", [](const TestStatus& s) { return !replied(s); }));

    // The export: every page read from the service, the path typed into the dialog.
    const auto bubble = run.reach("the paged table's bubble",
                                  [](const TestStatus& s) { return paged_bubble(s).has_value(); });
    ASSERT_TRUE(bubble);
    const QRect open = table_rect((*paged_bubble(*bubble))["button"]);
    screen.click(window, open.center().x(), open.center().y());
    const auto loaded = run.reach("the viewer's first page", [](const TestStatus& s) {
        return table_viewer_open(s) && !s["table_viewer"].value("loading", true) &&
               !s["table_viewer"].value("load_failed", true);
    });
    ASSERT_TRUE(loaded);
    const auto export_button = viewer_button(*loaded, "bot-table-export");
    ASSERT_TRUE(export_button);
    screen.x("xdotool mousemove " + std::to_string(export_button->center().x()) + " " +
             std::to_string(export_button->center().y()) + " click 1");
    ASSERT_TRUE(run.reach("the export's save dialog", [](const TestStatus& s) {
        const TestStatus& prompt = s["attachment"]["prompt"];
        return prompt.is_object() && prompt.value("typing", false) &&
               prompt.value("text", "") == "聊天表格.xlsx";
    }));
    const fs::path typed = run.dir() / "exported";
    screen.keys("ctrl+a");
    screen.type(typed.string());
    ASSERT_TRUE(run.reach("the typed path", [&](const TestStatus& s) {
        return s["attachment"]["prompt"].value("text", "") == typed.string();
    }));
    screen.keys("Return");
    ASSERT_TRUE(run.reach("the export's outcome", [](const TestStatus& s) {
        return table_viewer_open(s) && !s["table_viewer"].value("exporting", true) &&
               s["table_viewer"]["export_status"] == "Excel 已导出";
    }));
    EXPECT_TRUE(run.screen_shows(artifacts / "export-status.png",
                                 [](const QImage& image) { return !image.isNull(); }));
    ASSERT_TRUE(run.logged("BOT TABLE PAGE 2\n"));
    const fs::path written = run.dir() / "exported.xlsx";
    EXPECT_EQ(workbook_rows(written), std::optional<std::size_t>(121)) << written;
}

}  // namespace
}  // namespace mirvok::app
