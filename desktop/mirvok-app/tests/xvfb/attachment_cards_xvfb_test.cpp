// The real program's attachment cards under Xvfb: the README's run command starts the
// development service and a portable copy, which signs in as 陈默 and opens the one-to-one
// gallery with 赵磊. The lake picture's card first shows its placeholder, then, once the picture
// came, its region holds the photo (read off the window's pixels) while the view stays at the
// newest message: the card's foot keeps its place and the card above moves up by exactly its
// growth. Scrolled back, the first visible row keeps its place while the cards in view fill in;
// the video with a cover shows its picture with the duration badge, and a file card its save
// button. The sticker's card opens the preview pane, drawn first with its busy text, then with its
// play button, at its size over the dimmed window, until Escape closes it. Pictures of the window
// go under the build tree's artifacts.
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
using test::count_pixels;
using test::pane_button;

// The card of the newest message among the painted ones (its id has the highest seq).
std::optional<TestStatus> newest_card(const TestStatus& s) {
    std::optional<TestStatus> best;
    long best_seq = -1;
    if (!s.contains("cards")) {
        return best;
    }
    for (const auto& card : s["cards"]) {
        const std::string id = card.value("id", "");  // "preview-{seq}-None"
        const long seq = std::strtol(id.c_str() + std::string("preview-").size(), nullptr, 10);
        if (seq > best_seq) {
            best_seq = seq;
            best = card;
        }
    }
    return best;
}

// The card of the message just older than the newest painted one.
std::optional<TestStatus> card_before_newest(const TestStatus& s) {
    std::optional<TestStatus> best;
    const auto newest = newest_card(s);
    long best_seq = -1;
    if (!newest || !s.contains("cards")) {
        return best;
    }
    const auto seq_of = [](const TestStatus& card) {
        const std::string id = card.value("id", "");
        return std::strtol(id.c_str() + std::string("preview-").size(), nullptr, 10);
    };
    for (const auto& card : s["cards"]) {
        const long seq = seq_of(card);
        if (seq < seq_of(*newest) && seq > best_seq) {
            best_seq = seq;
            best = card;
        }
    }
    return best;
}

// The first painted card whose `field` reads `value`.
std::optional<TestStatus> card_with(const TestStatus& s, const char* field,
                                    const std::string& value) {
    if (s.contains("cards")) {
        for (const auto& card : s["cards"]) {
            if (card.value(field, "") == value) {
                return card;
            }
        }
    }
    return std::nullopt;
}

std::optional<TestStatus> card_with_duration(const TestStatus& s, const std::string& duration) {
    if (s.contains("cards")) {
        for (const auto& card : s["cards"]) {
            if (card.value("duration", "") == duration && card.value("body", "") == "picture") {
                return card;
            }
        }
    }
    return std::nullopt;
}

QRect rect_of(const TestStatus& card) {
    const auto& r = card["rect"];
    return QRect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
}

// The development lake picture: a gradient of red 40-120, green 90-170 and blue 200.
bool lake_blue(QColor c) {
    return c.blue() > 170 && c.red() < 140 && c.green() > 70 && c.green() < 190;
}

// The run command signed in with the gallery open; pictures go to `artifacts`.
class AttachmentCardsXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mirvok::testing::has_xvfb_tools()) {
            GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
        }
        fs::create_directories(artifacts);
        ASSERT_TRUE(run.open_gallery(10));
    }

    const fs::path artifacts = mirvok::testing::artifacts_dir() / "attachment-cards";
    test::GalleryRun run;
};

TEST_F(AttachmentCardsXvfb, TheLakeCardFillsInAndTheVideoShowsItsDuration) {
    mirvok::testing::XvfbScreen& screen = run.screen();
    const std::string& window = run.window();
    const auto reach = [&](const char* what, const test::GalleryRun::State& state) {
        return run.reach(what, state);
    };

    // The newest message is the lake picture: a placeholder first, then the photo.
    const auto placeholder = reach("the lake card's placeholder", [](const TestStatus& s) {
        const auto card = newest_card(s);
        return card && card->value("body", "") != "picture";
    });
    ASSERT_TRUE(placeholder);
    const std::string lake_id = newest_card(*placeholder)->value("id", "");
    const auto photo = reach("the lake card's photo", [&](const TestStatus& s) {
        const auto card = newest_card(s);
        return card && card->value("id", "") == lake_id && card->value("body", "") == "picture";
    });
    ASSERT_TRUE(photo);
    const QRect lake = rect_of(*newest_card(*photo));
    // At the newest message the view stays at the end: the card's foot keeps its place, and the
    // card above (when it is painted in both and has not changed) rises by the card's growth.
    const QRect before = rect_of(*newest_card(*placeholder));
    EXPECT_TRUE((*placeholder)["timeline"].value("at_end", false));
    EXPECT_TRUE((*photo)["timeline"].value("at_end", false));
    EXPECT_NEAR(lake.bottom(), before.bottom(), 1) << "the newest card's foot moved";
    const auto above_then = card_before_newest(*placeholder);
    const auto above_now = card_before_newest(*photo);
    if (above_then && above_now && above_then->value("id", "") == above_now->value("id", "") &&
        above_then->value("body", "") == above_now->value("body", "")) {
        EXPECT_NEAR(rect_of(*above_now).bottom(),
                    rect_of(*above_then).bottom() - (lake.height() - before.height()), 1)
            << "the rows above did not keep their places against the end";
    }
    // 640 x 480 fitted into 376 x 400, then the row's width limit.
    EXPECT_LE(lake.width(), 376);
    EXPECT_GE(lake.width(), 300);
    EXPECT_NEAR(lake.height(), lake.width() * 0.75, 1.0);
    const fs::path shot = artifacts / "gallery-cards.png";
    const bool photo_shown = mirvok::testing::wait_until(
        [&] {
            screen.picture(window, shot, std::chrono::seconds(5));
            const QImage image(QString::fromStdString(shot.string()));
            return count_pixels(image, lake, lake_blue) > lake.width() * lake.height() * 8 / 10;
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(photo_shown) << "the lake card's region never showed the photo: " << shot;

    // The video with a cover lies above, out of view: the wheel brings it in, and a letter
    // typed into the composer makes the window sync, so each step's paint reaches the stream.
    std::optional<QRect> clip;
    std::optional<TestStatus> at_clip;
    for (int step = 1; step <= 10 && !clip; ++step) {
        screen.x("xdotool mousemove --window " + window + " 700 300 click --repeat 3 4");
        screen.click(window, 680, 667);
        screen.type("a");
        const auto line = reach("a sync after the wheel", [&](const TestStatus& s) {
            return s["composer"].value("length", 0) == step;
        });
        if (!line) {
            break;
        }
        if (const auto card = card_with_duration(*line, "0:03")) {
            const QRect r = rect_of(*card);
            if (r.top() >= 100 && r.bottom() <= 630) {
                clip = r;
                at_clip = line;
            }
        }
    }
    ASSERT_TRUE(clip) << "the video card never came into view: " << run.status().last();
    // Scrolled back from the newest message, the cards in view fill in below the first visible
    // row, which keeps its place: another sync once none of them is loading reads it again.
    ASSERT_TRUE((*at_clip)["first_visible_row"].is_object());
    const TestStatus first_then = (*at_clip)["first_visible_row"];
    const int typed = (*at_clip)["composer"].value("length", 0) + 1;
    screen.type("b");
    const auto settled = reach("the cards in view settled", [&](const TestStatus& s) {
        return s["composer"].value("length", 0) >= typed && !card_with(s, "body", "loading") &&
               s["first_visible_row"].is_object();
    });
    ASSERT_TRUE(settled);
    EXPECT_FALSE((*settled)["timeline"].value("at_end", true));
    EXPECT_EQ((*settled)["first_visible_row"].value("id", ""), first_then.value("id", ""));
    EXPECT_EQ((*settled)["first_visible_row"].value("top", 0), first_then.value("top", -1))
        << "the first visible row moved while the cards filled in";
    const QRect badge(clip->right() - 70, clip->bottom() - 34, 70, 34);
    const bool badge_shown = mirvok::testing::wait_until(
        [&] {
            screen.picture(window, artifacts / "video-card.png", std::chrono::seconds(5));
            const QImage image(QString::fromStdString((artifacts / "video-card.png").string()));
            // The badge's dark fill and its white text.
            return count_pixels(image, badge, [](QColor c) { return c.value() < 90; }) > 200 &&
                   count_pixels(image, badge, [](QColor c) { return c.value() > 230; }) > 10;
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(badge_shown) << "no duration badge on the video card";

    // Further back, the file messages show only their save button, one line of the card's height.
    std::optional<QRect> file;
    int step = 0;
    while (++step <= 10 && !file) {
        screen.x("xdotool mousemove --window " + window + " 700 300 click --repeat 3 4");
        screen.type("c");
        const auto line = reach("a sync after the wheel", [&](const TestStatus& s) {
            return s["composer"].value("length", 0) == typed + step;
        });
        if (!line) {
            break;
        }
        if (const auto card = card_with(*line, "body", "save")) {
            const QRect r = rect_of(*card);
            if (r.top() >= 100 && r.bottom() <= 630) {
                file = r;
            }
        }
    }
    ASSERT_TRUE(file) << "no file card came into view: " << run.status().last();
    EXPECT_EQ(file->height(), 32);
    const fs::path file_shot = artifacts / "file-card.png";
    // Cards above it still fill in and move it, even out of view on a loaded machine: each look
    // reads where a fresh sync (a typed letter) has it, wheels one notch toward it when it is
    // not wholly in view (back when it is not painted at all), then takes the picture there.
    std::string last_look;
    const bool file_shown = mirvok::testing::wait_until(
        [&] {
            screen.type("c");
            const int length = typed + step++;
            const auto line = reach("a sync before the picture", [&](const TestStatus& s) {
                return s["composer"].value("length", 0) == length;
            });
            if (!line) {
                return false;
            }
            last_look = line->dump();
            const auto card = card_with(*line, "body", "save");
            const QRect at = card ? rect_of(*card) : QRect();
            if (!card || at.top() < 100 || at.bottom() > 630) {
                const char* button = card && at.bottom() > 630 ? "5" : "4";
                screen.x("xdotool mousemove --window " + window + " 700 300 click " + button);
                return false;
            }
            screen.picture(window, file_shot, std::chrono::seconds(5));
            const QImage image(QString::fromStdString(file_shot.string()));
            // The button's light face with its dark label.
            return count_pixels(image, at, [](QColor c) { return c.value() > 230; }) >
                       at.width() * at.height() / 2 &&
                   count_pixels(image, at, [](QColor c) { return c.value() < 110; }) > 20;
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(file_shown) << "the file card's button is not on the window: " << file_shot
                            << "; the last look's status: " << last_look;
}

// What the pane shows in each state of the sticker's preview: the loading hint, the status line
// and whether play and save can be pressed. Once read, the status is the byte count.
struct PaneState {
    const char* state;
    const char* hint;
    const char* status;  // null: "{bytes} 字节"
    bool play_enabled;
    bool save_enabled;
};
constexpr PaneState kStickerPaneStates[] = {
    {"downloading", "正在下载…", "正在下载…", false, false},
    {"reading", "正在生成预览…", "正在准备预览…", false, false},
    {"ready", "", nullptr, true, true},
};

// Checks the drawn pane of a status line against its state's row of the table.
void expect_sticker_pane(const TestStatus& line) {
    const std::string state = line["preview"].value("state", "");
    const PaneState* row = nullptr;
    for (const PaneState& candidate : kStickerPaneStates) {
        if (state == candidate.state) {
            row = &candidate;
        }
    }
    ASSERT_NE(row, nullptr) << "the sticker's preview is " << state << ": " << line.dump();
    SCOPED_TRACE(state);
    const TestStatus& pane = line["preview_pane"];
    EXPECT_EQ(pane.value("hint", "?"), row->hint);
    const std::string status = pane.value("status", "");
    if (row->status != nullptr) {
        EXPECT_EQ(status, row->status);
    } else {
        const std::string unit = " 字节";
        ASSERT_GT(status.size(), unit.size()) << status;
        const std::string count = status.substr(0, status.size() - unit.size());
        EXPECT_EQ(status.substr(count.size()), unit);
        EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << status;
        EXPECT_GT(std::strtol(count.c_str(), nullptr, 10), 0) << status;
    }
    // A sticker has no image to copy, no pages and (not failed) no retry: close, play, save.
    std::vector<std::string> ids;
    for (const auto& button : pane["buttons"]) {
        ids.push_back(button.value("id", ""));
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"close-attachment", "launch-media-playback",
                                             "save-attachment"}));
    const auto play = pane_button(pane, "launch-media-playback");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->value("label", ""), "播放 Lottie 动画");
    EXPECT_EQ(play->value("enabled", !row->play_enabled), row->play_enabled);
    const auto save = pane_button(pane, "save-attachment");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->value("label", ""), "另存为");
    EXPECT_EQ(save->value("enabled", !row->save_enabled), row->save_enabled);
}

// Mean brightness (HSV value) of `area`.
double mean_value(const QImage& image, const QRect& area) {
    long sum = 0;
    long n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            sum += image.pixelColor(x, y).value();
            ++n;
        }
    }
    return n == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(n);
}

TEST_F(AttachmentCardsXvfb, TheStickerOpensThePreviewPaneAndEscapeClosesIt) {
    mirvok::testing::XvfbScreen& screen = run.screen();
    const std::string& window = run.window();

    // The sticker lies above the files: the wheel brings it in, a typed letter syncs each step.
    std::optional<QRect> sticker;
    int typed = 0;
    for (int step = 1; step <= 20 && !sticker; ++step) {
        screen.x("xdotool mousemove --window " + window + " 700 300 click --repeat 3 4");
        screen.click(window, 680, 667);
        screen.type("a");
        const auto line = run.reach("a sync after the wheel", [&](const TestStatus& s) {
            return s["composer"].value("length", 0) == step;
        });
        if (!line) {
            break;
        }
        typed = step;
        if (const auto card = card_with(*line, "label", "播放贴图")) {
            const QRect r = rect_of(*card);
            if (r.top() >= 100 && r.bottom() <= 630) {
                sticker = r;
            }
        }
    }
    ASSERT_TRUE(sticker) << "the sticker's card never came into view: " << run.status().last();
    // A line shows the paint before its sync: more letters until two lines agree on the card's
    // place, which is then where the last wheel left it.
    bool settled = false;
    for (int letter = 0; letter < 5 && !settled; ++letter) {
        screen.type("b");
        ++typed;
        const auto line = run.reach("a sync after a letter", [&](const TestStatus& s) {
            return s["composer"].value("length", 0) == typed;
        });
        ASSERT_TRUE(line);
        const auto card = card_with(*line, "label", "播放贴图");
        ASSERT_TRUE(card) << "the sticker's card left the view";
        settled = rect_of(*card) == *sticker;
        sticker = rect_of(*card);
    }
    ASSERT_TRUE(settled) << "the sticker's card kept moving";
    ASSERT_TRUE(sticker->top() >= 100 && sticker->bottom() <= 630) << "out of view";

    // A sticker opens the pane (an image would open the viewer), first with its busy text.
    screen.click(window, sticker->center().x(), sticker->center().y());
    const auto drawn = run.reach("the sticker's pane drawn", [](const TestStatus& s) {
        return s["preview"].is_object() && s["preview"].value("type", 0) == 12 &&
               s["preview_pane"].is_object();
    });
    ASSERT_TRUE(drawn);
    expect_sticker_pane(*drawn);
    const auto ready = run.reach("the sticker's pane with its content", [](const TestStatus& s) {
        return s["preview"].is_object() && s["preview"].value("state", "") == "ready" &&
               s["preview_pane"].is_object() && s["preview_pane"].value("hint", "?").empty();
    });
    ASSERT_TRUE(ready);
    expect_sticker_pane(*ready);

    // 720 px wide (at most 92 % of the width) by 80 % of the height of the workspace the
    // backdrop dims, which is the window below its own title bar; centred, footer inside.
    const TestStatus& pane = (*ready)["preview_pane"];
    const QRect panel = rect_of(pane);
    const int window_width = (*ready)["window"][0].get<int>();
    const int window_height = (*ready)["window"][1].get<int>();
    const QSize host(pane["host"][0].get<int>(), pane["host"][1].get<int>());
    EXPECT_EQ(host.width(), window_width);
    EXPECT_GE(host.height(), window_height - 40) << "the backdrop covers too little of the window";
    const QRect workspace(0, window_height - host.height(), host.width(), host.height());
    EXPECT_EQ(panel.width(), std::min(720, host.width() * 92 / 100));
    EXPECT_EQ(panel.height(), host.height() * 8 / 10);
    EXPECT_NEAR(panel.center().x(), workspace.center().x(), 1) << "not centred across";
    EXPECT_NEAR(panel.center().y(), workspace.center().y(), 1) << "not centred down";
    const auto save = pane_button(pane, "save-attachment");
    ASSERT_TRUE(save);
    EXPECT_TRUE(workspace.contains(rect_of(*save))) << "the footer's save button is off the window";
    const auto play = pane_button(pane, "launch-media-playback");
    ASSERT_TRUE(play);
    const QRect play_rect = rect_of(*play);

    // On the window the panel's light card stands over the dimmed timeline beside it, and its
    // play button has the emphasised fill of an enabled one (a disabled one is washed out).
    const fs::path shot = artifacts / "preview-pane.png";
    const QRect beside(panel.left() / 4, panel.top() + panel.height() / 4, panel.left() / 2,
                       panel.height() / 2);
    double inside = 0;
    double outside = 0;
    int play_fill = 0;
    const bool pane_shown = mirvok::testing::wait_until(
        [&] {
            screen.picture(window, shot, std::chrono::seconds(5));
            const QImage image(QString::fromStdString(shot.string()));
            inside = mean_value(image, panel.adjusted(8, 8, -8, -8));
            outside = mean_value(image, beside);
            play_fill =
                count_pixels(image, play_rect, [](QColor c) { return c.hsvSaturation() > 160; });
            return count_pixels(image, panel, [](QColor c) { return c.value() > 230; }) >
                       panel.width() * panel.height() / 2 &&
                   outside + 40 < inside && play_fill > play_rect.width() * play_rect.height() / 3;
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(pane_shown) << "the ready pane is not on the window (inside " << inside
                            << ", beside " << outside << ", play fill " << play_fill
                            << "): " << shot;

    // Escape closes it: the record goes, and the panel with it.
    screen.keys("Escape");
    const auto closed = run.reach("the pane closed", [](const TestStatus& s) {
        return s["preview"].is_null() && s["preview_pane"].is_null();
    });
    ASSERT_TRUE(closed);
    const fs::path after = artifacts / "preview-pane-closed.png";
    const bool backdrop_gone = mirvok::testing::wait_until(
        [&] {
            screen.picture(window, after, std::chrono::seconds(5));
            const QImage image(QString::fromStdString(after.string()));
            return mean_value(image, beside) > outside + 40;
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(backdrop_gone) << "the window stayed dimmed after Escape: " << after;
}

}  // namespace
}  // namespace mirvok::app
