// The real program's attachment cards under Xvfb: the README's run command starts the
// development service and a portable copy, which signs in as 陈默 and opens the one-to-one
// gallery with 赵磊. The lake picture's card first shows its placeholder, then, once the picture
// came, its region holds the photo (read off the window's pixels) while the view stays at the
// newest message: the card's foot keeps its place and the card above moves up by exactly its
// growth. Scrolled back, the first visible row keeps its place while the cards in view fill in;
// the video with a cover shows its picture with the duration badge, and a file card its save
// button. Pictures of the window go under the build tree's artifacts.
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

std::optional<TestStatus> card_with_body(const TestStatus& s, const std::string& body) {
    if (s.contains("cards")) {
        for (const auto& card : s["cards"]) {
            if (card.value("body", "") == body) {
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

// How many pixels of `area` satisfy `test`.
int count_pixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            n += test(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// The development lake picture: a gradient of red 40-120, green 90-170 and blue 200.
bool lake_blue(QColor c) {
    return c.blue() > 170 && c.red() < 140 && c.green() > 70 && c.green() < 190;
}

TEST(AttachmentCardsXvfb, TheLakeCardFillsInAndTheVideoShowsItsDuration) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "attachment-cards";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.open_gallery(10));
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
        return s["composer"].value("length", 0) >= typed && !card_with_body(s, "loading") &&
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
    for (int step = 1; step <= 10 && !file; ++step) {
        screen.x("xdotool mousemove --window " + window + " 700 300 click --repeat 3 4");
        screen.type("c");
        const auto line = reach("a sync after the wheel", [&](const TestStatus& s) {
            return s["composer"].value("length", 0) == typed + step;
        });
        if (!line) {
            break;
        }
        if (const auto card = card_with_body(*line, "save")) {
            const QRect r = rect_of(*card);
            if (r.top() >= 100 && r.bottom() <= 630) {
                file = r;
            }
        }
    }
    ASSERT_TRUE(file) << "no file card came into view: " << run.status().last();
    EXPECT_EQ(file->height(), 32);
    const fs::path file_shot = artifacts / "file-card.png";
    const bool file_shown = mirvok::testing::wait_until(
        [&] {
            screen.picture(window, file_shot, std::chrono::seconds(5));
            const QImage image(QString::fromStdString(file_shot.string()));
            // The button's light face with its dark label.
            return count_pixels(image, *file, [](QColor c) { return c.value() > 230; }) >
                       file->width() * file->height() / 2 &&
                   count_pixels(image, *file, [](QColor c) { return c.value() < 110; }) > 20;
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(file_shown) << "the file card's button is not on the window: " << file_shot;
}

}  // namespace
}  // namespace mirvok::app
