// The real program's image viewer under Xvfb: the README's run command starts the development
// service and a portable copy, which signs in as 王芳 and opens the one-to-one history with 赵磊,
// whose newest message is the large photo. Its card shows the preview; a click on it opens the
// viewer window, the service serves the full-size photo, and the canvas turns from the loading
// spinner to the picture (read off the screen's pixels). The menu pops up on a secondary click;
// Escape closes it, then the viewer, and the main window is active again. The bot image card over
// the photo opens with both its overlays. Pictures of the screen go under the build tree's
// artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_service/dev_media.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::count_pixels;

// The painted attachment card showing `body` with the highest seq (its id: "preview-{seq}-...").
std::optional<TestStatus> newest_card_showing(const TestStatus& s, const std::string& body) {
    std::optional<TestStatus> found;
    long found_seq = -1;
    for (const auto& card : s.value("cards", TestStatus::array())) {
        const std::string id = card.value("id", "");
        const long seq = std::strtol(id.c_str() + std::string("preview-").size(), nullptr, 10);
        if (card.value("body", "") == body && seq > found_seq) {
            found_seq = seq;
            found = card;
        }
    }
    return found;
}

using test::rect_from;
using test::viewer_open;

// The development photo: a gradient of red 200-250, green 90-170 and blue 60.
bool sunset(QColor c) {
    return c.red() > 185 && c.green() > 70 && c.green() < 190 && c.blue() < 100;
}

// `size` centred in `area`.
QRect centred(const QRect& area, QSize size) {
    return QRect(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
}

// The part of `r` a quarter of its size in from each side.
QRect middle_of(const QRect& r) {
    return r.adjusted(r.width() / 4, r.height() / 4, -r.width() / 4, -r.height() / 4);
}

constexpr const char* kFullPhotoLine = "GET /v1/file/preview/chat/dev/harbour.jpg 200\n";

TEST(ImageViewerXvfb, ThePhotoOpensFullSizeInTheViewerAndEscapeReturnsToTheMainWindow) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "image-viewer";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // 王芳's list: the weekend group, then the conversation with 赵磊 (the second row).
    ASSERT_TRUE(run.open_conversation({"wangfang", "mirvok-demo-3", 2, 219, "u-zhao"}, 3));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const std::string& window = run.window();
    const fs::path service_log = run.dev() / "service" / "service.log";
    const auto reach = [&](const char* what, const test::GalleryRun::State& state) {
        return run.reach(what, state);
    };

    const auto card = reach("the photo's card with its preview", [](const TestStatus& s) {
        const auto photo = newest_card_showing(s, "picture");
        return photo && !newest_card_showing(s, "loading");
    });
    ASSERT_TRUE(card);
    EXPECT_EQ(mirvok::testing::file_bytes(service_log).find(kFullPhotoLine), std::string::npos)
        << "the card asked for the full-size photo, not its preview";
    const QRect photo_card = rect_from((*newest_card_showing(*card, "picture"))["rect"]);
    screen.click(window, photo_card.center().x(), photo_card.center().y());

    // The viewer opens on the spinner, the full-size photo comes, and the canvas shows it.
    const auto spinner = reach("the viewer loading the photo", [](const TestStatus& s) {
        return viewer_open(s) && s["viewer"].value("loading", false) &&
               !s["viewer"].value("bot_card", true);
    });
    ASSERT_TRUE(spinner);
    const QRect canvas = rect_from((*spinner)["viewer"]["canvas"]);
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            return mirvok::testing::file_bytes(service_log).find(kFullPhotoLine) !=
                   std::string::npos;
        },
        mirvok::testing::kXvfbDeadline))
        << "the service served no full-size photo: " << mirvok::testing::file_bytes(service_log);
    ASSERT_TRUE(reach("the photo loaded", [](const TestStatus& s) {
        return viewer_open(s) && !s["viewer"].value("loading", true);
    }));
    const QSize fitted =
        QSize(dev::kHarbourWidth, dev::kHarbourHeight).scaled(canvas.size(), Qt::KeepAspectRatio);
    const QRect picture = centred(canvas, fitted);
    const QRect middle = middle_of(picture);
    const fs::path photo_shot = artifacts / "viewer-photo.png";
    EXPECT_TRUE(run.screen_shows(photo_shot,
                                 [&](const QImage& image) {
                                     return count_pixels(image, middle, sunset) >
                                            middle.width() * middle.height() * 9 / 10;
                                 }))
        << "the canvas never showed the photo: " << photo_shot;

    // The viewer is the active window: the secondary click pops its menu up over the picture.
    ASSERT_TRUE(reach("the viewer active", [](const TestStatus& s) {
        return viewer_open(s) && s["viewer"].value("active", false) &&
               !s.value("main_active", true);
    }));
    screen.x("xdotool mousemove " + std::to_string(picture.center().x()) + " " +
             std::to_string(picture.center().y()) + " click 3");
    ASSERT_TRUE(reach("the viewer's menu", [](const TestStatus& s) {
        return viewer_open(s) && s.value("menu", false);
    }));
    const fs::path menu_shot = artifacts / "viewer-menu.png";
    // The menu's light face covers part of the picture below the click.
    const QRect under_click(picture.center(), QSize(120, 60));
    EXPECT_TRUE(run.screen_shows(menu_shot,
                                 [&](const QImage& image) {
                                     return count_pixels(image, under_click, [](QColor c) {
                                                return c.value() > 230;
                                            }) > under_click.width() * under_click.height() / 2;
                                 }))
        << "no menu over the picture: " << menu_shot;
    screen.keys("Escape");
    ASSERT_TRUE(reach("the menu closed, the viewer still open", [](const TestStatus& s) {
        return viewer_open(s) && !s.value("menu", true);
    }));

    // Escape closes just the viewer: the main window is active again.
    screen.keys("Escape");
    ASSERT_TRUE(reach("the viewer closed", [](const TestStatus& s) {
        return s["viewer"].is_null() && s.value("main_active", false) &&
               s["open"].value("id", "") == "u-zhao";
    }));

    // The bot image card over the photo: its box fitted into the window less its strips, its
    // white title at the middle and its dark label at the foot's left.
    const auto bot = reach("the bot card painted", [](const TestStatus& s) {
        return newest_card_showing(s, "bot_image_card").has_value();
    });
    ASSERT_TRUE(bot);
    const QRect bot_card = rect_from((*newest_card_showing(*bot, "bot_image_card"))["rect"]);
    screen.click(window, bot_card.center().x(), bot_card.center().y());
    const auto bot_viewer = reach("the viewer on the bot card", [](const TestStatus& s) {
        return viewer_open(s) && s["viewer"].value("bot_card", false) &&
               !s["viewer"].value("loading", true);
    });
    ASSERT_TRUE(bot_viewer);
    const QRect bot_canvas = rect_from((*bot_viewer)["viewer"]["canvas"]);
    const double available = std::max(1, bot_canvas.height());
    const double scale = std::min(bot_canvas.width() / 800.0, available / 600.0);
    const QRect box =
        centred(bot_canvas, QSize(static_cast<int>(800 * scale), static_cast<int>(600 * scale)));
    const QRect title_band(box.left() + box.width() / 4, box.center().y() - box.height() / 10,
                           box.width() / 2, box.height() / 5);
    const QRect label_corner(box.left(), box.bottom() - box.height() / 8, box.width() / 3,
                             box.height() / 8);
    const fs::path bot_shot = artifacts / "viewer-bot-card.png";
    EXPECT_TRUE(run.screen_shows(
        bot_shot,
        [&](const QImage& image) {
            const QRect upper(box.left(), box.top(), box.width(), box.height() / 4);
            return count_pixels(image, upper, sunset) > upper.width() * upper.height() * 9 / 10 &&
                   count_pixels(image, title_band,
                                [](QColor c) { return c.value() > 240 && c.saturation() < 40; }) >
                       100 &&
                   count_pixels(image, label_corner, [](QColor c) { return c.value() < 110; }) > 30;
        }))
        << "the bot card's picture or overlays are not on the screen: " << bot_shot;
    screen.keys("Escape");
    EXPECT_TRUE(reach("the bot card's viewer closed", [](const TestStatus& s) {
        return s["viewer"].is_null() && s.value("main_active", false);
    }));
}

}  // namespace
}  // namespace mirvok::app
