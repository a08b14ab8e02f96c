// The media player window with the real Qt WebEngine on Xvfb: an H.264 video opens full screen as
// the active modal window and plays, Escape in its page closes it and hands back where it was (none
// when closed at once, 0 after the end), two close messages close it once; a WAV and a sticker open
// a normal centred 680 × 440 window whose view follows resizes; without the helper process the
// failure card shows and its close still calls back. A screenshot of each goes to the artifacts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>

#include <filesystem>
#include <optional>

#include "mirvok-window/playback/media_player.hpp"
#include "mirvok-window/playback/player_web_view.hpp"
#include "mirvok-window/playback/tests/web_player_support.hpp"
#include "testing/build_paths.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_video.hpp"

namespace mirvok::window {
namespace {

using test::page_value;
using test::pump_until;
using namespace std::chrono_literals;

// Opens real player windows over a main window and watches them from outside. `PlayerFixture`
// prepares a page, opens it and records what the close callback hands back, while the tests ask
// the page for its state through JavaScript. Showing, loading and closing finish later in the
// event loop, so nearly all checks wait in `pump_until` rather than looking once. A close counts
// as done when the window is destroyed and the callback has run. The clips come from `h264_video`,
// whose empty result the tests report as a missing H.264 encoder.
MediaBytes h264_video(int frames) {
    mirvok::testing::TempDir scratch;
    // The frame count sets how long the clip plays: 100 where a test acts during playback, 20
    // where it waits for the end.
    return std::make_shared<const test::ByteVector>(mirvok::testing::make_mp4(
        scratch.path(), 160, 96, frames, 25, mirvok::testing::VideoCodec::H264));
}

// The window's pixels, also saved under the artifacts.
QImage save_screenshot(QWidget* window, const char* name) {
    const std::filesystem::path folder = mirvok::testing::artifacts_dir() / "media-player";
    std::filesystem::create_directories(folder);
    // Grabs the screen at the window's place instead of rendering the widget, so the picture has
    // what is really shown, web view included. The window must therefore be visible and uncovered.
    const QPixmap shot = window->screen()->grabWindow(0, window->x(), window->y(), window->width(),
                                                      window->height());
    shot.save(QString::fromStdString((folder / name).string()));
    return shot.toImage();
}

// Opaque, as 0xAARRGGBB. `QImage::pixel` returns the same form, so the two compare directly.
constexpr QRgb kPlayerBody = 0xff111922;

// The main window it opens over, and one player with its closing record.
struct PlayerFixture {
    QWidget main;
    // Needed beside `closed_at`, which is empty both before a close and after a close without a
    // position.
    int closed_calls = 0;
    std::optional<MediaStart> closed_at;
    // Turns null by itself when the widget is destroyed, which is how the fixture learns that the
    // window has gone.
    QPointer<QWidget> window;

    PlayerFixture() {
        main.setWindowTitle(QStringLiteral("main"));
        main.resize(900, 700);
        main.show();
        main.activateWindow();
        // The main window has to be active before the player opens, or its becoming active again
        // after the close would prove nothing.
        pump_until([&] { return main.isActiveWindow(); }, 10s);
    }
    ~PlayerFixture() {
        // A failed assert can end a test with its player still open. The close callback holds
        // `this`, so the window gets up to 10 seconds to go while the fixture's members still
        // exist.
        close_secondary_window(window.data());
        pump_until([&] { return !window; }, 10s);
    }
    // A failing ASSERT here returns from `open` alone and the test goes on, which is why tests
    // check `window` themselves before using it.
    void open(std::uint16_t type, MediaBytes bytes) {
        auto page = prepare_media_page(type, std::move(bytes), {});
        ASSERT_TRUE(page) << page.error();
        auto opened = open_media_player_window(
            QStringLiteral("clip"), std::move(*page), main.screen(),
            [this](std::optional<MediaStart> at) {
                ++closed_calls;
                closed_at = at;
            },
            player_web_views(), create_secondary_window);
        ASSERT_TRUE(opened) << opened.error();
        window = *opened;
    }
    MediaPlayer* player() const { return media_player_of(window); }
    QWebEnginePage& page() const {
        // The cast holds because `open` passes `player_web_views()` as the source of views. Don't
        // call this after a failed start, when `web_view()` is null.
        return *static_cast<QWebEngineView*>(player()->web_view())->page();
    }
    std::optional<double> number(const char* script) const {
        const auto value = page_value(page(), QString::fromUtf8(script));
        // No answer from the page stays empty instead of turning into 0, which would look like a
        // real position.
        return value ? std::optional<double>(value->toDouble()) : std::nullopt;
    }
    bool playing_past(double seconds) const {
        return pump_until([&] {
            // Asks again on each round, since the video element may not answer or may still be at
            // 0 while the page loads.
            const auto at = number("document.querySelector('video').currentTime");
            return at && *at > seconds;
        });
    }
    void escape() const {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QWidget* web = player()->web_view();
        // The key goes to the window and from there to the focused widget, so the focus has to be
        // in the web view for the page to get it.
        ASSERT_TRUE(focus == web || web->isAncestorOf(focus));
        // Through the window, as the X server's key events come.
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    }
    bool closed() const {
        // Both signs are awaited because the callback and the widget's destruction need not come
        // in the same turn of the event loop.
        return pump_until([&] { return !window && closed_calls > 0; });
    }
};

QRect centred_player_rect(const QWidget& main) {
    return centred_bounds_on(main.screen(), kPlayerWindowSize).toRect();
}

TEST(MediaPlayerWebWindow, VideoOpensFullScreenModalAndEscapeHandsBackThePosition) {
    const MediaBytes video = h264_video(100);
    ASSERT_FALSE(video->empty()) << "no H.264 encoder";
    PlayerFixture t;
    t.open(kVideoContentType, video);
    ASSERT_TRUE(t.window);
    EXPECT_TRUE(pump_until([&] { return t.window->isFullScreen(); }, 10s));
    EXPECT_TRUE(pump_until([&] { return QApplication::activeModalWidget() == t.window; }, 10s));
    // The geometry the window would have outside full screen, so the centred size is set even for
    // a video.
    EXPECT_EQ(t.window->normalGeometry(), centred_player_rect(t.main));
    // Playback has to pass 0.5 s before the close for the position check below to mean anything.
    ASSERT_TRUE(t.playing_past(0.5));
    const QImage shot = save_screenshot(t.window, "video.png");
    // A video's header and the body beside the view are the player's dark colour.
    EXPECT_EQ(shot.pixel(2, 2), kPlayerBody);
    EXPECT_EQ(shot.pixel(2, 200), kPlayerBody);
    t.escape();
    ASSERT_TRUE(t.closed());
    EXPECT_EQ(t.closed_calls, 1);
    ASSERT_TRUE(t.closed_at.has_value());
    // The position in milliseconds: 0 s and 520,000,000 ns give 520. The limit is 400 and not 500,
    // so the position handed back may lag a little behind the one seen playing.
    EXPECT_GT(t.closed_at->seconds * 1000 + t.closed_at->nanoseconds / 1'000'000, 400u);
    EXPECT_TRUE(pump_until([&] { return t.main.isActiveWindow(); }, 10s));
}

TEST(MediaPlayerWebWindow, VideoClosedAtOnceHasNoPositionAndAfterItsEndZero) {
    const MediaBytes video = h264_video(20);
    ASSERT_FALSE(video->empty()) << "no H.264 encoder";
    {
        // The inner block destroys this fixture, and its main window with it, before the second
        // one opens.
        PlayerFixture t;
        t.open(kVideoContentType, video);
        // Closed without waiting for the page, so no position has been handed over yet.
        t.window->close();
        ASSERT_TRUE(t.closed());
        EXPECT_EQ(t.closed_at, std::nullopt);
    }
    PlayerFixture t;
    t.open(kVideoContentType, video);
    ASSERT_TRUE(pump_until([&] {
        const auto ended = page_value(t.page(), "document.querySelector('video').ended");
        return ended && ended->toBool();
    }));
    t.escape();
    ASSERT_TRUE(t.closed());
    // An ended video hands back a real position of 0, not its length and not none.
    EXPECT_EQ(t.closed_at, (MediaStart{0, 0}));
}

TEST(MediaPlayerWebWindow, TwoCloseMessagesCloseItOnce) {
    const MediaBytes video = h264_video(100);
    ASSERT_FALSE(video->empty()) << "no H.264 encoder";
    PlayerFixture t;
    t.open(kVideoContentType, video);
    // A playing video shows that the page has loaded, so its `window.ipc` can take the messages.
    ASSERT_TRUE(t.playing_past(0.1));
    // No answer is awaited: the page goes with the window.
    t.page().runJavaScript(
        QStringLiteral(
            "window.ipc.postMessage('close-video'); window.ipc.postMessage('close-video');"),
        QWebEngineScript::MainWorld);
    ASSERT_TRUE(t.closed());
    // The condition is never true, so this is a plain 300 ms wait that keeps events running and
    // gives a second callback time to show up.
    test::pump_until([] { return false; }, 300ms);
    EXPECT_EQ(t.closed_calls, 1);
}

TEST(MediaPlayerWebWindow, AudioAndStickerOpenANormalCentredWindowThatFollowsResizes) {
    struct Case {
        const char* name;
        std::uint16_t type;
        MediaBytes bytes;
        // A JavaScript expression that becomes true once the page is really playing or drawn.
        const char* ready;
    };
    const std::vector<Case> cases = {
        {"audio.png", kVoiceContentType,
         std::make_shared<const test::ByteVector>(test::tone_wav(3)),
         "!document.querySelector('audio').paused"},
        {"sticker.png", 12,
         std::make_shared<const test::ByteVector>(test::kLottieAnimation.begin(),
                                                  test::kLottieAnimation.end()),
         "!!document.querySelector('#animation svg')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerFixture t;
        t.open(c.type, c.bytes);
        ASSERT_TRUE(t.window);
        EXPECT_TRUE(pump_until([&] { return t.window->isVisible(); }, 10s));
        EXPECT_FALSE(t.window->isFullScreen());
        EXPECT_EQ(t.window->windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(t.window->geometry(), centred_player_rect(t.main));
        ASSERT_TRUE(pump_until([&] {
            const auto ready = page_value(t.page(), QString::fromUtf8(c.ready));
            return ready && ready->toBool();
        }));
        // Escape does nothing on a page that is no video.
        t.escape();
        // Time for a wrong close to happen; checking at once would pass even if Escape did close
        // the window.
        pump_until([] { return false; }, 300ms);
        EXPECT_TRUE(t.window);
        // In a window of 680 × 440 the view leaves 8 pixels at the left, right and bottom and 56
        // at the top: 680 − 16 = 664 and 440 − 64 = 376. At 800 × 600 the same margins give 784 ×
        // 536.
        EXPECT_EQ(t.player()->web_view()->geometry(), QRect(8, 56, 664, 376));
        const QImage shot = save_screenshot(t.window, c.name);
        // x = 2 lies in the 8-pixel margin beside the view, so this is the window's own colour.
        // The header at (2, 2) must differ from it here, unlike a video's.
        EXPECT_EQ(shot.pixel(2, 200), kPlayerBody);
        EXPECT_NE(shot.pixel(2, 2), kPlayerBody);
        t.window->resize(800, 600);
        EXPECT_TRUE(pump_until(
            [&] { return t.player()->web_view()->geometry() == QRect(8, 56, 784, 536); }, 10s));
    }
}

TEST(MediaPlayerWebWindow, WithoutTheHelperProcessTheFailureCardShowsAndCloseCallsBack) {
    // Kept so that the variable can be put back. It is restored right after `open`, before any
    // assert can leave the test and pass the bad path on to later ones.
    const QByteArray old = qgetenv("QTWEBENGINEPROCESS_PATH");
    ::setenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess", 1);
    PlayerFixture t;
    t.open(kVoiceContentType, std::make_shared<const test::ByteVector>(test::tone_wav(1)));
    if (old.isEmpty()) {
        ::unsetenv("QTWEBENGINEPROCESS_PATH");
    } else {
        ::setenv("QTWEBENGINEPROCESS_PATH", old.constData(), 1);
    }
    ASSERT_TRUE(t.window);
    // With no view there is no page to ask, so the rest of this test looks at widgets only.
    EXPECT_EQ(t.player()->web_view(), nullptr);
    EXPECT_EQ(t.player()->failure(),
              "无法启动应用内播放器，请检查 Qt WebEngine 组件：找不到 "
              "/nonexistent/QtWebEngineProcess");
    auto* card = t.window->findChild<QWidget*>("media-player-failure");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(pump_until([&] { return card->isVisible(); }, 10s));
    // Lets the card be painted before the screen is grabbed.
    pump_until([] { return false; }, 300ms);
    save_screenshot(t.window, "failure.png");
    t.window->findChild<QAbstractButton*>("close-video-player")->click();
    ASSERT_TRUE(t.closed());
    EXPECT_EQ(t.closed_calls, 1);
    // Nothing was played, so the callback comes without a position.
    EXPECT_EQ(t.closed_at, std::nullopt);
}

}  // namespace
}  // namespace mirvok::window
