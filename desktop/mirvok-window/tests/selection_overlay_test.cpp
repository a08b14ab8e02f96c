// The selection overlay offscreen over a generated capture: the dim bands, the frame and the
// undimmed selection where a drag puts them, the single band and the hint pill without one;
// clicks, 1 px selections and releases outside keep it open and send nothing; a right press or
// Escape closes it with the channel ended and empty; a drag delivers the PNG of the region under
// the release point (not the last move), scaled to device pixels; a noisy monitor taken whole
// gives the 25 MiB text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <string>

#include "mirvok-window/screenshot/selection_overlay.hpp"
#include "screenshot_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Delivers the event to the view at once, past the window system, so the next line of a test sees
// its effect. button is the one that changed and held is the state after it: a press lists its
// button in held, a move has no button but Left held, a release has nothing held.
void send_mouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

void press(QWidget* view, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    send_mouse(view, QEvent::MouseButtonPress, at, button, button);
}
void move_to(QWidget* view, QPointF at) {
    send_mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
void release(QWidget* view, QPointF at) {
    send_mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// The capture's pixel under the dim colour, as the painter blends it.
QRgb dimmed(QRgb under) {
    // Each channel is dim * a + image * (1 - a), rounded. At a = 0.5, for example, a dim value of
    // 0 over 200 gives 100.
    const double a = kScreenshotDim.alphaF();
    const auto mix = [a](int dim, int image) {
        return static_cast<int>(std::lround(dim * a + image * (1 - a)));
    };
    return qRgb(mix(kScreenshotDim.red(), qRed(under)), mix(kScreenshotDim.green(), qGreen(under)),
                mix(kScreenshotDim.blue(), qBlue(under)));
}

::testing::AssertionResult near(QRgb actual, QRgb wanted, int tolerance = 2) {
    // Compares channel by channel and ignores alpha. With the default tolerance 102 passes for 100
    // and 103 does not, which leaves room for the painter's rounding.
    if (std::abs(qRed(actual) - qRed(wanted)) <= tolerance &&
        std::abs(qGreen(actual) - qGreen(wanted)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(wanted)) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << QColor(actual).name().toStdString() << " is not "
                                         << QColor(wanted).name().toStdString();
}

// A pixel of the painted overlay and the colour it should have.
struct OverlaySample {
    const char* name;
    QPoint at;
    QRgb wanted;
};

struct OverlayRun {
    // Members are destroyed in reverse order, so started goes before the rig it was started from.
    // view is a plain pointer that owns nothing.
    CaptureRig rig;
    StartedScreenshot started;
    Selection* view = nullptr;

    explicit OverlayRun(double ratio = 1.0, QImage capture = QImage()) {
        // The ratio has to be set first, because the device size computed below depends on it. The
        // default capture is then made to exactly that size.
        rig.facts.device_pixel_ratio = ratio;
        if (capture.isNull()) {
            const QSize device = *capture_device_size(rig.facts);
            capture = pattern_capture(device.width(), device.height());
        }
        // The capture must be in the rig before start(). It is kept there, so source() can later
        // give the undimmed colour of a pixel.
        rig.capture = std::move(capture);
        started = rig.start();
        view = CaptureRig::open_view(started);
    }

    // RGB32 has no transparency, so the sampled pixels compare as plain colours.
    QImage painted() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Takes capture pixels. These match positions in the view only at ratio 1, which the painting
    // tests use.
    QRgb source(int x, int y) const { return rig.capture.pixel(x, y); }
};

TEST(SelectionOverlay, WithoutADragOneBandAndTheHint) {
    OverlayRun run;
    ASSERT_NE(run.view, nullptr);
    const QImage shot = run.painted();
    const int centre = shot.width() / 2;
    // The pill covers y 24 to 71 around the centre. So y 20 is still band, y 27 is pill above its
    // text, and x 10 at y 30 is beside it.
    const OverlaySample samples[] = {
        {"band, top left", QPoint(3, 3), dimmed(run.source(3, 3))},
        {"band beside the hint", QPoint(10, 30), dimmed(run.source(10, 30))},
        {"band above the hint", QPoint(centre, 20), dimmed(run.source(centre, 20))},
        {"band, lower right", QPoint(shot.width() - 4, shot.height() - 4),
         dimmed(run.source(shot.width() - 4, shot.height() - 4))},
        {"hint pill, its top padding", QPoint(centre, 27), kScreenshotHintBackground.rgb()},
    };
    for (const OverlaySample& s : samples) {
        EXPECT_TRUE(near(shot.pixel(s.at), s.wanted)) << s.name;
    }
    // White text inside the pill, and nowhere under it.
    int white_in_pill = 0;
    int white_elsewhere = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230) {
                // The condition picks one of the two counters and ++ raises the one picked.
                // Channels above 230 count as white; the dimmed capture must stay below that, or
                // it would be taken for text.
                ++(y >= 24 && y < 24 + 48 && std::abs(x - centre) < 200 ? white_in_pill
                                                                        : white_elsewhere);
            }
        }
    }
    // Asks for some text without fixing the glyphs, which depend on the font at hand.
    EXPECT_GT(white_in_pill, 20);
    EXPECT_EQ(white_elsewhere, 0);
}

TEST(SelectionOverlay, ADragDimsAroundAFramedUndimmedSelection) {
    OverlayRun run;
    ASSERT_NE(run.view, nullptr);
    // From (300, 200) to (100, 80) the rectangle has to be normalised to x 100 to 299 and y 80 to
    // 199. No release follows, so the drag is still open when the overlay is painted.
    press(run.view, QPointF(300, 200));
    move_to(run.view, QPointF(100, 80));  // dragged up and left
    ASSERT_TRUE(run.view->drag());
    const QImage shot = run.painted();
    const QRgb frame = kScreenshotFrame.rgb();
    // The frame is 1 px wide and lies inside the selection: x 299 is frame while 300 is band
    // already, and (101, 81) shows the capture unchanged.
    const OverlaySample samples[] = {
        {"band above", QPoint(200, 40), dimmed(run.source(200, 40))},
        {"band below", QPoint(200, 260), dimmed(run.source(200, 260))},
        {"band left", QPoint(50, 150), dimmed(run.source(50, 150))},
        {"band right", QPoint(350, 150), dimmed(run.source(350, 150))},
        {"band at the corner above left", QPoint(99, 79), dimmed(run.source(99, 79))},
        {"frame, top left corner", QPoint(100, 80), frame},
        {"frame, top", QPoint(200, 80), frame},
        {"frame, left", QPoint(100, 150), frame},
        {"frame, right", QPoint(299, 150), frame},
        {"frame, bottom", QPoint(200, 199), frame},
        {"inside, next to the corner", QPoint(101, 81), run.source(101, 81)},
        {"inside", QPoint(200, 150), run.source(200, 150)},
        {"band just right of the frame", QPoint(300, 150), dimmed(run.source(300, 150))},
    };
    for (const OverlaySample& s : samples) {
        // The frame is drawn in a plain colour and must match exactly; the other samples get the
        // tolerance of 2.
        EXPECT_TRUE(near(shot.pixel(s.at), s.wanted, s.wanted == frame ? 0 : 2)) << s.name;
    }
}

// end is the last move, and also the release unless release_outside sends that beyond the view.
struct OverlayKeptOpenCase {
    const char* name;
    QPointF start;
    QPointF end;
    bool release_outside;
};

TEST(SelectionOverlay, TooSmallOrOutsideReleasesKeepItOpen) {
    const OverlayKeptOpenCase cases[] = {
        {"a click", QPointF(100, 100), QPointF(100, 100), false},
        {"1 px wide", QPointF(100, 100), QPointF(101, 180), false},
        {"1 px high", QPointF(100, 100), QPointF(250, 101), false},
        {"released outside", QPointF(100, 100), QPointF(300, 300), true},
    };
    for (const OverlayKeptOpenCase& c : cases) {
        OverlayRun run;
        ASSERT_NE(run.view, nullptr) << c.name;
        press(run.view, c.start);
        move_to(run.view, c.end);
        // The move to (300, 300) alone would make a valid 200x200 selection, so in the outside
        // case it is the release at x -5 that rules it out.
        release(run.view, c.release_outside ? QPointF(-5, 400) : c.end);
        EXPECT_FALSE(run.view->drag()) << c.name;
        // A started crop would have closed the overlay at once.
        ASSERT_TRUE(run.started.capture->selection_window) << c.name;
        EXPECT_TRUE(run.started.capture->selection_window->isVisible()) << c.name;
        // Empty means that nothing was sent and the channel is still open; a closed overlay would
        // have ended it.
        EXPECT_EQ(run.started.result.try_receive().error(), core::ReceiveError::Empty) << c.name;
        // The overlay still takes a drag, and what arrives is that drag's picture.
        press(run.view, QPointF(10, 10));
        // No move comes between press and release, so the release point alone must set the far
        // corner: 40 - 10 by 50 - 10 gives the 30x40 picture.
        release(run.view, QPointF(40, 50));
        const ChannelOutcome outcome = read_outcome(run.started.result);
        ASSERT_TRUE(outcome.value) << c.name;
        const auto* captured = std::get_if<screenshot_results::Captured>(&*outcome.value);
        ASSERT_NE(captured, nullptr) << c.name;
        EXPECT_EQ(QImage::fromData(captured->png->bytes(), "PNG").size(), QSize(30, 40)) << c.name;
    }
}

struct OverlayClosingCase {
    const char* name;
    bool escape;
};

TEST(SelectionOverlay, RightPressOrEscapeEndsTheChannelWithoutAValue) {
    for (const OverlayClosingCase c :
         {OverlayClosingCase{"right press", false}, OverlayClosingCase{"Escape", true}}) {
        OverlayRun run;
        ASSERT_NE(run.view, nullptr) << c.name;
        // Both ways of closing are tried in the middle of a drag, whose 100x100 rectangle must not
        // be delivered.
        press(run.view, QPointF(100, 100));
        move_to(run.view, QPointF(200, 200));
        if (c.escape) {
            // The key goes to whatever has the focus, as a real one would, so the test first waits
            // until the view has it.
            ASSERT_TRUE(pump_until([&] { return QApplication::focusWidget() == run.view; }));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            press(run.view, QPointF(150, 150), Qt::RightButton);
        }
        const ChannelOutcome outcome = read_outcome(run.started.result);
        // Ended without a value is how closing differs from a failure, which would arrive as a
        // value with a text.
        EXPECT_TRUE(outcome.ended) << c.name;
        EXPECT_FALSE(outcome.value) << c.name;
        EXPECT_FALSE(run.started.capture->selection_window) << c.name;
    }
}

TEST(SelectionOverlay, ADragDeliversThePngOfTheRegionUnderTheRelease) {
    // At ratio 2 the view's (100, 50) to (300, 250) becomes 400x400 device pixels at (200, 100).
    // Had the last move at (400, 400) counted, the region would be 600x700.
    OverlayRun run(2.0);
    ASSERT_NE(run.view, nullptr);
    press(run.view, QPointF(100, 50));
    move_to(run.view, QPointF(400, 400));
    release(run.view, QPointF(300, 250));  // the release, not the last move, ends the rectangle
    // The overlay goes at once, before the PNG is there.
    EXPECT_FALSE(run.started.capture->selection_window &&
                 run.started.capture->selection_window->isVisible());
    const ChannelOutcome outcome = read_outcome(run.started.result);
    ASSERT_TRUE(outcome.value);
    const auto* captured = std::get_if<screenshot_results::Captured>(&*outcome.value);
    ASSERT_NE(captured, nullptr) << failure_text(outcome).value_or("");
    const QImage decoded = QImage::fromData(captured->png->bytes(), "PNG");
    // Both images must be in the same format for the comparison, hence RGB888. PNG loses nothing,
    // so the pixels have to be equal without a tolerance.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB888),
              expected_region(run.rig.capture, QRect(200, 100, 400, 400)));
    // The task's sender was the last: nothing more comes.
    EXPECT_TRUE(read_outcome(run.started.result).ended);
}

TEST(SelectionOverlay, NoisyMonitorTakenWholeIsOverTheBound) {
    // Noise hardly compresses: 4000 x 3000 pixels at 3 bytes are 36,000,000 bytes, well above the
    // 26,214,400 of 25 MiB. A regular pattern of that size could shrink below the bound.
    OverlayRun run(1.0, noise_capture(4000, 3000, 81));
    ASSERT_NE(run.view, nullptr);
    // Width and height lie one past the last pixel, so the rectangle takes in the whole capture. A
    // release exactly on that edge must still count as inside.
    const QPointF corner(run.view->width(), run.view->height());
    press(run.view, QPointF(0, 0));
    release(run.view, corner);
    EXPECT_EQ(failure_text(read_outcome(run.started.result)), "截图超过 25 MiB，请缩小选区");
}

}  // namespace
}  // namespace mirvok::window::test
