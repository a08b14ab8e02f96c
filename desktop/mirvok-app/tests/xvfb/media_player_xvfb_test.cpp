// The real program's media player window under Xvfb: the README's run command starts the
// development service and a portable copy, which signs in as 王芳 and opens the one-to-one history
// with 孙悦, whose newest messages are an H.264 video, a VP8 WebM before it and a Lottie sticker
// before that. A click on the MP4's card downloads it from the service and opens a second
// top-level window, full screen and modal over the main one, whose page plays the video; Escape in
// the page closes it and the main window is active again. The WebM's card does the same. The
// sticker's card opens its preview, whose "播放" opens a normal 680 × 440 window beside the main
// one, which its close button closes. Pictures of the playing windows go under the build tree's
// artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cstdlib>
#include <filesystem>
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
using test::rect_from;

long card_seq(const TestStatus& card) {
    const std::string id = card.value("id", "");
    return std::strtol(id.c_str() + std::string("preview-").size(), nullptr, 10);
}

// The painted card labelled `label` with the highest seq (its id: "preview-{seq}-...") below
// `below`.
std::optional<TestStatus> newest_card_labelled(const TestStatus& s, const std::string& label,
                                               long below = LONG_MAX) {
    std::optional<TestStatus> found;
    long found_seq = -1;
    for (const auto& card : s.value("cards", TestStatus::array())) {
        const long seq = card_seq(card);
        if (card.value("label", "") == label && seq > found_seq && seq < below) {
            found_seq = seq;
            found = card;
        }
    }
    return found;
}

bool player_open(const TestStatus& s) {
    return s["media_player"].is_object() && s["media_player"].value("shown", false);
}

constexpr const char* kVideoLine = "GET /v1/file/preview/chat/dev/tide.mp4 200\n";
constexpr const char* kWebmLine = "GET /v1/file/preview/chat/dev/tide.webm 200\n";
constexpr const char* kStickerLine = "GET /v1/file/preview/chat/dev/hello.json 200\n";

TEST(MediaPlayerXvfb, VideosOpenFullScreenAndModalAndTheStickerInANormalWindow) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "media-player";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // A desktop's window manager: it gives the full-screen window the screen and the keyboard.
    run.with_window_manager();
    // Chromium inside Qt WebEngine frees an object of its own through a base of another size when
    // a page goes, and keeps allocations at exit: code that is not ours.
    const char* asan = std::getenv("ASAN_OPTIONS");
    run.with_environment(
        "ASAN_OPTIONS",
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "new_delete_type_mismatch=0");
    run.with_environment(
        "LSAN_OPTIONS",
        "suppressions=" +
            (mirvok::testing::source_dir() / "testing/web_engine_lsan.supp").string());
    // 王芳's list: the weekend group, 赵磊, then 孙悦 (the third row).
    ASSERT_TRUE(run.open_conversation({"wangfang", "mirvok-demo-3", 3, 281, "u-sun"}, 4));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const auto card = run.reach("the video's card", [](const TestStatus& s) {
        return newest_card_labelled(s, "全屏播放视频").has_value();
    });
    ASSERT_TRUE(card);
    const QRect video_card = rect_from((*newest_card_labelled(*card, "全屏播放视频"))["rect"]);
    screen.click(run.window(), video_card.center().x(), video_card.center().y());

    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return run.service_log().find(kVideoLine) != std::string::npos; },
        mirvok::testing::kXvfbDeadline))
        << "the service served no video: " << run.service_log();
    const auto playing = run.reach("the player full screen and modal", [](const TestStatus& s) {
        return player_open(s) && s["media_player"].value("video", false) &&
               s["media_player"].value("full_screen", false) &&
               s["media_player"].value("modal", false) && !s.value("main_active", true);
    });
    ASSERT_TRUE(playing);
    // The header's dark colour across the player's top, over the main window's light one.
    const QRect player = rect_from((*playing)["media_player"]["rect"]);
    const QRect header(player.left() + 2, player.top() + 2, 200, 20);
    const fs::path shot = artifacts / "program-video.png";
    EXPECT_TRUE(run.screen_shows(shot,
                                 [&](const QImage& image) {
                                     return count_pixels(image, header, [](QColor c) {
                                                return c.rgb() == qRgb(0x11, 0x19, 0x22);
                                            }) > header.width() * header.height() * 9 / 10;
                                 }))
        << "no player header on the screen: " << shot;

    // Escape reaches a page that plays: its listener is in.
    ASSERT_TRUE(run.reach("the page reporting its position", [](const TestStatus& s) {
        return player_open(s) && s["media_player"].value("reported", false) &&
               s["media_player"].value("web_focused", false);
    }));
    screen.keys("Escape");
    ASSERT_TRUE(run.reach("the player closed, the main window active", [](const TestStatus& s) {
        return s["media_player"].is_null() && s.value("main_active", false);
    })) << mirvok::testing::file_bytes(run.dev() / "copy.log");

    // The WebM before it: no inline preview, but it plays the same way.
    const long mp4_seq = card_seq(*newest_card_labelled(*card, "全屏播放视频"));
    const auto webm_card = run.reach("the WebM's card", [&](const TestStatus& s) {
        return newest_card_labelled(s, "全屏播放视频", mp4_seq).has_value();
    });
    ASSERT_TRUE(webm_card);
    const QRect webm =
        rect_from((*newest_card_labelled(*webm_card, "全屏播放视频", mp4_seq))["rect"]);
    screen.click(run.window(), webm.center().x(), webm.center().y());
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return run.service_log().find(kWebmLine) != std::string::npos; },
        mirvok::testing::kXvfbDeadline))
        << "the service served no WebM: " << run.service_log();
    ASSERT_TRUE(run.reach("the WebM's player playing full screen", [](const TestStatus& s) {
        return player_open(s) && s["media_player"].value("video", false) &&
               s["media_player"].value("full_screen", false) &&
               s["media_player"].value("reported", false) &&
               s["media_player"].value("web_focused", false);
    }));
    screen.keys("Escape");
    ASSERT_TRUE(run.reach("the WebM's player closed", [](const TestStatus& s) {
        return s["media_player"].is_null() && s.value("main_active", false);
    }));

    // The sticker: its preview's "播放" opens a normal window; the main one stays usable.
    const auto sticker_card = run.reach("the sticker's card", [](const TestStatus& s) {
        return newest_card_labelled(s, "播放贴图").has_value();
    });
    ASSERT_TRUE(sticker_card);
    const QRect sticker = rect_from((*newest_card_labelled(*sticker_card, "播放贴图"))["rect"]);
    screen.click(run.window(), sticker.center().x(), sticker.center().y());
    const auto play_button = [](const TestStatus& s) -> std::optional<QRect> {
        if (!s["preview_pane"].is_object()) {
            return std::nullopt;
        }
        for (const auto& button : s["preview_pane"].value("buttons", TestStatus::array())) {
            if (button.value("id", "") == "launch-media-playback" &&
                button.value("enabled", false)) {
                return rect_from(button["rect"]);
            }
        }
        return std::nullopt;
    };
    const auto pane = run.reach("the sticker's preview with its play button",
                                [&](const TestStatus& s) { return play_button(s).has_value(); });
    ASSERT_TRUE(pane);
    EXPECT_NE(run.service_log().find(kStickerLine), std::string::npos) << run.service_log();
    const QRect play = *play_button(*pane);
    screen.click(run.window(), play.center().x(), play.center().y());
    const auto animation = run.reach("the sticker's normal window", [](const TestStatus& s) {
        return player_open(s) && !s["media_player"].value("video", true) &&
               !s["media_player"].value("full_screen", true) &&
               !s["media_player"].value("modal", true) &&
               s["media_player"]["close_button"].is_array();
    });
    ASSERT_TRUE(animation);
    const QRect window = rect_from((*animation)["media_player"]["rect"]);
    EXPECT_EQ(window.size(), QSize(680, 440));
    // The body's dark edge beside the page, and the sticker's blue square drawn in the page.
    EXPECT_TRUE(run.screen_shows(
        artifacts / "program-sticker.png",
        [&](const QImage& image) {
            const auto near = [](QColor c, int r, int g, int b) {
                return std::abs(c.red() - r) < 24 && std::abs(c.green() - g) < 24 &&
                       std::abs(c.blue() - b) < 24;
            };
            return count_pixels(image, QRect(window.left() + 2, window.top() + 200, 4, 20),
                                [](QColor c) { return c.rgb() == qRgb(0x11, 0x19, 0x22); }) == 80 &&
                   count_pixels(image, window,
                                [&](QColor c) { return near(c, 0x33, 0x99, 0xff); }) > 100;
        }))
        << "no sticker drawn in its window: " << artifacts / "program-sticker.png";
    const QRect close = rect_from((*animation)["media_player"]["close_button"]);
    test::click_at(screen, window.topLeft() + close.center(), 1);
    EXPECT_TRUE(run.reach("the sticker's window closed", [](const TestStatus& s) {
        return s["media_player"].is_null();
    })) << mirvok::testing::file_bytes(run.dev() / "copy.log");
}

}  // namespace
}  // namespace mirvok::app
