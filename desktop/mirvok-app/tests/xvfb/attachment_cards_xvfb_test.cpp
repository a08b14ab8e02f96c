// The real program's attachment cards under Xvfb: the README's run command starts the
// development service and a portable copy, which signs in as 陈默 and opens the one-to-one
// gallery with 赵磊. The lake picture's card first shows its placeholder, then, once the picture
// came, its region holds the photo (read off the window's pixels); the video with a cover shows
// its picture with the duration badge. Pictures of the window go under the build tree's
// artifacts.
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
            }
        }
    }
    ASSERT_TRUE(clip) << "the video card never came into view: " << run.status().last();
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
}

}  // namespace
}  // namespace mirvok::app
