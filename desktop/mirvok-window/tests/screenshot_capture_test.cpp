// The monitor capture and its deferred step, offscreen with a generated capture: the size cap
// before any grab (8000 x 5000 taken, one pixel more refused, device pixels counted), the grab
// done before `capture_monitor` returns and the overlay only after, the slot let go before the
// step (nothing opens, nothing arrives), no picture or a refused window (their texts), the
// screen's own source off xcb, and the overlay itself: titled, full screen, modal over the main
// window (which takes no click until it goes), focused, closed by the window through its slot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <string>

#include "mirvok-window/screenshot/capture.hpp"
#include "mirvok-window/screenshot/selection_overlay.hpp"
#include "screenshot_fixture.hpp"

namespace mirvok::window::test {
namespace {

struct CaptureCapCase {
    const char* name;
    QSize logical;
    double ratio;
    std::optional<QSize> device;
};

TEST(ScreenshotCapture, MonitorsBeyondFortyMillionDevicePixelsAreNotGrabbed) {
    const CaptureCapCase cases[] = {
        {"8000 x 5000", QSize(8000, 5000), 1.0, QSize(8000, 5000)},
        {"8001 x 5000", QSize(8001, 5000), 1.0, std::nullopt},
        {"4000 x 2500 at 200 %", QSize(4000, 2500), 2.0, QSize(8000, 5000)},
        {"4001 x 2500 at 200 %", QSize(4001, 2500), 2.0, std::nullopt},
        {"1706 x 960 at 150 %", QSize(1706, 960), 1.5, QSize(2559, 1440)},
        {"no width", QSize(0, 600), 1.0, std::nullopt},
        {"a side past 32 bits of product", QSize(70000, 70000), 1.0, std::nullopt},
    };
    for (const CaptureCapCase& c : cases) {
        CaptureRig rig;
        rig.facts = MonitorFacts{QRect(QPoint(0, 0), c.logical), c.ratio};
        const QImage taken = grab_monitor(rig.monitor_source(), rig.main);
        EXPECT_EQ(capture_device_size(rig.facts), c.device) << c.name;
        EXPECT_EQ(rig.grabs, c.device ? 1 : 0) << c.name;
        EXPECT_EQ(taken.isNull() ? std::nullopt : std::optional<QSize>(taken.size()), c.device)
            << c.name;
        if (!taken.isNull()) {
            EXPECT_EQ(taken.format(), QImage::Format_RGB32) << c.name;
        }
    }
}

TEST(ScreenshotCapture, OtherLayoutsAreKeptAsOpaqueRgb32) {
    CaptureRig rig;
    QImage grabbed = pattern_capture(40, 30).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    grabbed.setDevicePixelRatio(2.0);
    rig.capture = grabbed;
    const QImage taken = grab_monitor(rig.monitor_source(), rig.main);
    ASSERT_EQ(taken.format(), QImage::Format_RGB32);
    EXPECT_EQ(taken.devicePixelRatio(), 1.0);
    const auto* first = taken.constBits();
    EXPECT_EQ(first[3], 0xFF);
    EXPECT_EQ(taken.convertToFormat(QImage::Format_RGB888),
              pattern_capture(40, 30).convertToFormat(QImage::Format_RGB888));
}

TEST(ScreenshotCapture, GrabsBeforeReturningAndOpensTheOverlayAfter) {
    CaptureRig rig;
    auto* button = new QPushButton(QStringLiteral("press"), &rig.main);
    button->show();
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    rig.facts = MonitorFacts{QRect(0, 0, 8000, 5000), 1.0};
    StartedScreenshot started = rig.start();
    EXPECT_EQ(rig.grabs, 1);
    EXPECT_EQ(rig.creations, 0);
    ASSERT_TRUE(started.capture);
    EXPECT_FALSE(started.capture->selection_window);

    Selection* view = CaptureRig::open_view(started);
    ASSERT_NE(view, nullptr);
    QWidget* window = started.capture->selection_window.data();
    EXPECT_EQ(rig.creations, 1);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("MIRVOK 矩形截图"));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->parentWidget(), &rig.main);
    EXPECT_EQ(window->screen(), rig.main.screen());
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(pump_until([&] { return QApplication::focusWidget() == view; }));
    // Through the window system, as a user's click comes: the main window takes none.
    const QPoint at = button->geometry().center();
    QTest::mouseClick(rig.main.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(presses, 0);
    // The overlay's view keeps a sender: the channel stays open and empty.
    EXPECT_EQ(started.result.try_receive().error(), core::ReceiveError::Empty);

    // The window closes the overlay through its slot: the channel ends without a value.
    close_secondary_window(started.capture->selection_window);
    const ChannelOutcome outcome = read_outcome(started.result);
    EXPECT_TRUE(outcome.ended);
    EXPECT_FALSE(outcome.value);
    EXPECT_TRUE(pump_until([&] { return QApplication::activeWindow() == &rig.main; }));
    QTest::mouseClick(rig.main.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(presses, 1);
}

TEST(ScreenshotCapture, CaptureLetGoBeforeTheStepOpensNothingAndSendsNothing) {
    CaptureRig rig;
    StartedScreenshot started = rig.start();
    EXPECT_EQ(rig.grabs, 1);
    started.capture.reset();
    const ChannelOutcome outcome = read_outcome(started.result);
    EXPECT_TRUE(outcome.ended);
    EXPECT_FALSE(outcome.value);
    EXPECT_EQ(rig.creations, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

struct CaptureFailureCase {
    const char* name;
    QSize logical;
    bool null_grab;
    bool refuse_window;
    int grabs;
    int creations;
    const char* text;
};

TEST(ScreenshotCapture, NoPictureOrNoWindowSaysWhy) {
    const CaptureFailureCase cases[] = {
        {"a monitor past the cap", QSize(8001, 5000), false, false, 0, 0, "无法读取当前屏幕"},
        {"a failed grab", QSize(640, 480), true, false, 1, 0, "无法读取当前屏幕"},
        {"a refused window", QSize(640, 480), false, true, 1, 1, "无法打开截图选区"},
    };
    for (const CaptureFailureCase& c : cases) {
        CaptureRig rig;
        rig.facts = MonitorFacts{QRect(QPoint(0, 0), c.logical), 1.0};
        rig.refuse_window = c.refuse_window;
        rig.null_grab = c.null_grab;
        StartedScreenshot started = rig.start();
        const ChannelOutcome outcome = read_outcome(started.result);
        EXPECT_EQ(failure_text(outcome), c.text) << c.name;
        EXPECT_EQ(rig.grabs, c.grabs) << c.name;
        EXPECT_EQ(rig.creations, c.creations) << c.name;
        EXPECT_FALSE(started.capture->selection_window) << c.name;
        // The step's sender was the last one: after its one value the channel is over.
        EXPECT_TRUE(read_outcome(started.result).ended) << c.name;
    }
}

TEST(ScreenshotCapture, TheScreensOwnSourceGivesNoPictureOffXcb) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CaptureRig rig;
    StartedScreenshot started = capture_monitor(rig.main);
    const ChannelOutcome outcome = read_outcome(started.result);
    EXPECT_EQ(failure_text(outcome), "无法读取当前屏幕");
    EXPECT_FALSE(started.capture->selection_window);
}

}  // namespace
}  // namespace mirvok::window::test
