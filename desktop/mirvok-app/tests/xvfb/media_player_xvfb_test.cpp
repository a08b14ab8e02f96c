// The real program's media player window under Xvfb: the README's run command starts the
// development service and a portable copy, which signs in as 王芳 and opens the one-to-one history
// with 孙悦, whose newest message is an H.264 video. A click on its card downloads it from the
// service and opens a second top-level window, full screen and modal over the main one, whose page
// plays the video; Escape in the page closes it and the main window is active again. A picture of
// the playing window goes under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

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

// The painted card labelled `label` with the highest seq (its id: "preview-{seq}-...").
std::optional<TestStatus> newest_card_labelled(const TestStatus& s, const std::string& label) {
    std::optional<TestStatus> found;
    long found_seq = -1;
    for (const auto& card : s.value("cards", TestStatus::array())) {
        const std::string id = card.value("id", "");
        const long seq = std::strtol(id.c_str() + std::string("preview-").size(), nullptr, 10);
        if (card.value("label", "") == label && seq > found_seq) {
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

TEST(MediaPlayerXvfb, TheVideoOpensFullScreenAndModalAndEscapeReturnsToTheMainWindow) {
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
    EXPECT_TRUE(run.reach("the player closed, the main window active", [](const TestStatus& s) {
        return s["media_player"].is_null() && s.value("main_active", false);
    })) << mirvok::testing::read_text_file(run.dev() / "copy.log");
}

}  // namespace
}  // namespace mirvok::app
