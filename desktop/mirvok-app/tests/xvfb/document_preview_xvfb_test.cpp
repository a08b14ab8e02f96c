// The real program's document previews under Xvfb: the run command starts the development
// service and a portable copy, which signs in as 王芳 and opens her conversation with 赵磊, whose
// oldest message is a merged forward of documents. Its "查看转发详情" opens the detail panel; each
// file card's "预览文件" opens the preview pane over it, and its close button brings the panel
// back. The PDF shows page 1 (its one bar on the screen), "下一页" page 2 (three times the bars);
// the CSV its grid without a pager; the workbook its grid and "下一张表" the next sheet; the deck
// its first slide and "下一页" the second. Where to click is read from the program's test status;
// pictures of the screen go under the build tree's artifacts.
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

using test::rect_from;

// The PDF's bars (40, 110, 200), one more on each page.
bool bar_blue(QColor c) {
    return c.blue() > 170 && c.red() < 90 && c.green() > 80 && c.green() < 140;
}

// Dark text or rule pixels.
bool dark(QColor c) {
    return c.value() < 120;
}

// The top of a content area: a sheet's name and caption, or a slide's caption, once read. While
// the next one is read the hint stands there instead, above the last one shown.
QRect top_band(const QRect& area) {
    return QRect(area.left(), area.top(), area.width(), 44);
}

// The pane's button `id`, none when it is not drawn.
std::optional<TestStatus> preview_button(const TestStatus& s, const std::string& id) {
    if (!s["preview_pane"].is_object()) {
        return std::nullopt;
    }
    return test::pane_button(s["preview_pane"], id);
}

// The preview read and drawn at `index` of its pages, slides or sheets.
bool pane_ready_at(const TestStatus& s, const std::string& index) {
    return s["preview"].is_object() && s["preview"].value("state", "") == "ready" &&
           s["preview_pane"].is_object() && s["preview_pane"]["content"].is_object() &&
           s["preview_pane"]["content"].value("index", "") == index &&
           s["preview_pane"].value("hint", "?").empty();
}

// What a document's pane shows once read: its pager's labels (none: no pager), a grid or a
// slide.
struct Shown {
    const char* previous;
    const char* next;
    bool grid;
    bool slide;
};

class DocumentPreviewXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mirvok::testing::has_xvfb_tools()) {
            GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
        }
        fs::create_directories(artifacts);
        // 王芳's list: the weekend group, then the conversation with 赵磊 (the second row), with
        // the forward and the four messages after it.
        ASSERT_TRUE(run.open_conversation({"wangfang", "mirvok-demo-3", 2, 219, "u-zhao"}, 5));
    }

    void click_at(const QPoint& at, int button) const { test::click_at(run.screen(), at, button); }

    // The merged forward's link scrolled into the timeline's view and clicked until its panel
    // shows (each wheel turn and click writes a status line; one step per newest line, once no
    // card is loading). A click that opened a picture's viewer is undone with Escape.
    bool open_details() {
        return run
            .reach("the merged forward's panel",
                   [&](const TestStatus& s) {
                       const TestStatus& f = s["forwarding"];
                       if (!f["detail_panel"].is_null()) {
                           return true;
                       }
                       if (!run.newest(s)) {
                           return false;
                       }
                       if (s["viewer"].is_object() || s["preview_pane"].is_object()) {
                           run.screen().keys("Escape");
                           return false;
                       }
                       for (const auto& card : s.value("cards", TestStatus::array())) {
                           if (card.value("body", "") == "loading") {
                               return false;
                           }
                       }
                       if (!f["timeline_view"].is_array()) {
                           return false;
                       }
                       const QRect view = rect_from(f["timeline_view"]);
                       for (const auto& [id, link] : f["detail_links"].items()) {
                           if (view.contains(rect_from(link))) {
                               click_at(rect_from(link).center(), 1);
                               return false;
                           }
                       }
                       click_at(view.center(), 4);
                       return false;
                   })
            .has_value();
    }

    // The panel's card `id` scrolled into its view and clicked until the preview pane shows. A
    // click is taken again only when a later line shows the card elsewhere (the panel laid out
    // anew), so no click lands on the pane.
    std::optional<TestStatus> open_file(const std::string& id, const char* what) {
        std::optional<QRect> clicked;
        return run.reach(what, [&](const TestStatus& s) {
            if (s["preview_pane"].is_object()) {
                return true;
            }
            const TestStatus& f = s["forwarding"];
            if (!run.newest(s) || f["detail_panel"].is_null() || !f["detail_files"].contains(id)) {
                return false;
            }
            const TestStatus& card = f["detail_files"][id];
            const QRect panel = rect_from(f["detail_panel"]);
            if (card["shown"].is_array() && rect_from(card["shown"]).height() >= 24) {
                const QRect at = rect_from(card["shown"]);
                if (clicked != at) {
                    clicked = at;
                    click_at(at.center(), 1);
                }
            } else if (!clicked) {
                click_at(panel.center(), 5);
            }
            return false;
        });
    }

    // Waits for the pane read at `index` with what `shown` says; the line, none (a failure)
    // when it did not come.
    std::optional<TestStatus> ready(const char* what, const std::string& index,
                                    const Shown& shown) {
        const auto line = run.reach(what, [&](const TestStatus& s) {
            return pane_ready_at(s, index) &&
                   s["preview_pane"]["content"].value("grid", !shown.grid) == shown.grid &&
                   s["preview_pane"]["content"].value("slide", !shown.slide) == shown.slide;
        });
        if (!line) {
            return line;
        }
        const auto previous = preview_button(*line, "document-previous");
        const auto next = preview_button(*line, "document-next");
        if (shown.previous == nullptr) {
            EXPECT_FALSE(previous) << what;
            EXPECT_FALSE(next) << what;
        } else if (previous && next) {
            EXPECT_EQ(previous->value("label", ""), shown.previous) << what;
            EXPECT_EQ(next->value("label", ""), shown.next) << what;
            EXPECT_EQ(previous->value("enabled", true), index != "0") << what;
        } else {
            ADD_FAILURE() << what << ": no pager: " << line->dump();
        }
        return line;
    }

    // Clicks the pane's "document-next" (in the window's coordinates) of `line`.
    void next_page(const TestStatus& line) const {
        const auto next = preview_button(line, "document-next");
        ASSERT_TRUE(next) << line.dump();
        ASSERT_TRUE(next->value("enabled", false)) << line.dump();
        const QPoint at = rect_from((*next)["rect"]).center();
        run.screen().click(run.window(), at.x(), at.y());
    }

    // Closes the pane and waits for the detail panel to come back.
    bool close_pane(const TestStatus& line) {
        const auto close = preview_button(line, "close-attachment");
        EXPECT_TRUE(close) << line.dump();
        if (!close) {
            return false;
        }
        const QPoint at = rect_from((*close)["rect"]).center();
        run.screen().click(run.window(), at.x(), at.y());
        return run
            .reach("the detail panel back",
                   [](const TestStatus& s) {
                       return s["preview_pane"].is_null() &&
                              s["forwarding"]["detail_panel"].is_array();
                   })
            .has_value();
    }

    // Pictures the screen into `name` until the content area of `line` holds `test`.
    bool content_shows(const TestStatus& line, const char* name,
                       const std::function<bool(const QImage&, const QRect&)>& test,
                       QImage* picture = nullptr) {
        const QRect area = rect_from(line["preview_pane"]["content"]["rect"]);
        const fs::path shot = artifacts / name;
        const bool shown = run.screen_shows(shot, [&](const QImage& image) {
            if (!test(image, area)) {
                return false;
            }
            if (picture != nullptr) {
                *picture = image;
            }
            return true;
        });
        EXPECT_TRUE(shown) << name << " never showed what was asked: " << shot;
        return shown;
    }

    // The open pane's first sheet or slide read, pictured into `{shots}-1.png`, then
    // "document-next": the second read and its top changed on the screen (`{shots}-2.png`). The
    // second's line; none (a failure) when a step did not come.
    std::optional<TestStatus> turn_to_second(const std::string& what, const Shown& shown,
                                             const std::string& shots) {
        const auto first = ready((what + " first").c_str(), "0", shown);
        if (!first) {
            return first;
        }
        QImage before;
        const bool first_shown = content_shows(
            *first, (shots + "-1.png").c_str(),
            [&](const QImage& image, QRect area) {
                return count_pixels(image, top_band(area), dark) > 30 &&
                       (!shown.grid || count_pixels(image, area, dark) > 300);
            },
            &before);
        if (!first_shown) {
            return std::nullopt;
        }
        next_page(*first);
        const auto second = ready((what + " second").c_str(), "1", shown);
        if (second) {
            EXPECT_TRUE(content_shows(
                *second, (shots + "-2.png").c_str(), [&](const QImage& image, QRect area) {
                    return count_pixels(image, top_band(area), dark) > 30 &&
                           test::differing_pixels(image, before, top_band(area)) > 15;
                }));
        }
        return second;
    }

    const fs::path artifacts = mirvok::testing::artifacts_dir() / "document-preview";
    test::GalleryRun run;
};

// The forward's files by position: the PDF, the CSV, then after the TSV, the text and the legacy
// Word file, the workbook, the Word document and the deck.
constexpr const char* kPdfCard = "forward-preview-0";
constexpr const char* kCsvCard = "forward-preview-1";
constexpr const char* kWorkbookCard = "forward-preview-5";
constexpr const char* kDeckCard = "forward-preview-7";

TEST_F(DocumentPreviewXvfb, TheForwardedDocumentsPreviewAndPage) {
    ASSERT_TRUE(open_details());
    const auto panel = run.reach("the panel's eight file cards", [](const TestStatus& s) {
        return s["forwarding"]["detail_files"].size() == 8;
    });
    ASSERT_TRUE(panel);
    for (const auto& [id, card] : (*panel)["forwarding"]["detail_files"].items()) {
        EXPECT_EQ(card.value("label", ""), "预览文件") << id;
    }
    ASSERT_TRUE(run.screen_shows(artifacts / "detail-panel.png",
                                 [](const QImage& image) { return !image.isNull(); }));

    // The PDF: page 1 with its bar, then page 2 with three times as much of it.
    ASSERT_TRUE(open_file(kPdfCard, "the PDF's pane"));
    const Shown pages{"上一页", "下一页", false, false};
    const auto page_1 = ready("the PDF's page 1", "0", pages);
    ASSERT_TRUE(page_1);
    int bar_1 = 0;
    ASSERT_TRUE(content_shows(*page_1, "pdf-page-1.png", [&](const QImage& image, QRect area) {
        bar_1 = count_pixels(image, area, bar_blue);
        return bar_1 > 500;
    }));
    next_page(*page_1);
    const auto page_2 = ready("the PDF's page 2", "1", pages);
    ASSERT_TRUE(page_2);
    EXPECT_TRUE(content_shows(*page_2, "pdf-page-2.png",
                              [&](const QImage& image, QRect area) {
                                  return count_pixels(image, area, bar_blue) > bar_1 * 2;
                              }))
        << "page 1 had " << bar_1 << " bar pixels";
    ASSERT_TRUE(close_pane(*page_2));

    // The CSV: one table, its grid of text and rules, no pager.
    ASSERT_TRUE(open_file(kCsvCard, "the CSV's pane"));
    const auto csv = ready("the CSV's grid", "0", Shown{nullptr, nullptr, true, false});
    ASSERT_TRUE(csv);
    EXPECT_TRUE(content_shows(*csv, "csv-grid.png", [](const QImage& image, QRect area) {
        return count_pixels(image, area, dark) > 300;
    }));
    ASSERT_TRUE(close_pane(*csv));

    // The workbook: its first sheet's grid, then "下一张表" the second.
    ASSERT_TRUE(open_file(kWorkbookCard, "the workbook's pane"));
    const auto sheet_2 = turn_to_second(
        "the workbook's", Shown{"上一张表", "下一张表", true, false}, "workbook-sheet");
    ASSERT_TRUE(sheet_2);
    ASSERT_TRUE(close_pane(*sheet_2));

    // The deck: slide 1, then "下一页" slide 2.
    ASSERT_TRUE(open_file(kDeckCard, "the deck's pane"));
    EXPECT_TRUE(turn_to_second("the deck's", Shown{"上一页", "下一页", false, true}, "deck-slide"));
}

}  // namespace
}  // namespace mirvok::app
