// The placement computation and the placement of a real offscreen window.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <limits>

#include "mirvok-window/window_bounds.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

TEST(Placement, Computation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        QRect work;
        float width, height;
        QSize frame;
        QRect outer;
    };
    // Offsets are half the leftover space, rounded down. "frame added": 384 + 8 = 392 wide and 450
    // + 31 = 481 high, so x = (1000 - 392) / 2 = 304 and y = 319 / 2 = 159. "rounded": the size is
    // rounded before centring, 384.5 to 385, giving x = 615 / 2 = 307. A NaN width becomes 1, an
    // oversized outer rectangle is cut to the work area, and an empty work area still gives 1 by
    // 1. On the left monitor x = -1920 + 840 / 2 = -1500.
    const Row rows[] = {
        {"centred", {0, 0, 1000, 800}, 384, 450, {0, 0}, {308, 175, 384, 450}},
        {"work area smaller", {100, 50, 300, 200}, 384, 450, {0, 0}, {100, 50, 300, 200}},
        {"odd remainders", {0, 0, 1001, 801}, 384, 450, {0, 0}, {308, 175, 384, 450}},
        {"frame added", {0, 0, 1000, 800}, 384, 450, {8, 31}, {304, 159, 392, 481}},
        {"negative frame ignored", {0, 0, 1000, 800}, 384, 450, {-5, -5}, {308, 175, 384, 450}},
        {"rounded", {0, 0, 1000, 800}, 384.5f, 449.4f, {0, 0}, {307, 175, 385, 449}},
        {"nan", {0, 0, 1000, 800}, nan, 450, {0, 0}, {499, 175, 1, 450}},
        {"huge", {0, 0, 1000, 800}, 1e12f, 450, {10, 0}, {0, 175, 1000, 450}},
        {"monitor to the left", {-1920, 0, 1920, 1080}, 1080, 700, {0, 0}, {-1500, 190, 1080, 700}},
        {"empty work area", {10, 10, 0, 0}, 384, 450, {0, 0}, {10, 10, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(window_placement(row.work, row.width, row.height, row.frame), row.outer);
    }
}

// Measured with the frame, since the outer rectangle is what gets centred. QRect centres are whole
// pixels, so callers allow a distance of 2 over both axes together rather than exact zero.
QPoint centre_offset(const QWidget& window) {
    return window.frameGeometry().center() - window.screen()->availableGeometry().center();
}

TEST(Placement, OffscreenWindowIsSizedAndCentred) {
    QWidget window;
    window.resize(200, 200);
    window.move(0, 0);
    // The call only schedules the placement, so the old size must still hold right after it; the
    // new size appears once run_until lets events through.
    ASSERT_TRUE(resize_and_center_window(window, 384, 450, false));
    EXPECT_EQ(window.size(), QSize(200, 200));  // scheduled, not done yet
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(run_until([&] { return window.size() == QSize(384, 450); }));
    EXPECT_FALSE(window.isVisible());  // the plain placement does not show
    EXPECT_LE(centre_offset(window).manhattanLength(), 2);

    resize_and_center_in_work_area(window, 500, 400);
    ASSERT_TRUE(run_until([&] { return window.size() == QSize(500, 400); }));
    EXPECT_TRUE(window.isVisible());  // the forced one does
    EXPECT_LE(centre_offset(window).manhattanLength(), 2);
}

TEST(Placement, MaximisedWindowIsRestoredFirst) {
    QWidget window;
    window.showMaximized();
    ASSERT_TRUE(run_until([&] { return window.isMaximized(); }));
    resize_and_center_in_work_area(window, kLoginWidth, kLoginHeight);
    // Both conditions are awaited together, because leaving the maximised state and reaching the
    // new size need not happen in the same event.
    ASSERT_TRUE(
        run_until([&] { return !window.isMaximized() && window.size() == QSize(384, 450); }));
    EXPECT_LE(centre_offset(window).manhattanLength(), 2);
}

TEST(FramelessEdges, BandsAtEachDensity) {
    const QSize size(200, 100);
    struct Row {
        int dpi;
        int t;  // the band the density gives
    };
    const Qt::Edges none;
    // The band is dpi / 12 in whole pixels, at least 1: 96 gives 8, 144 gives 12, and 11 gives 0,
    // which is raised to 1.
    for (const Row& d : {Row{96, 8}, Row{144, 12}, Row{12, 1}, Row{11, 1}}) {
        SCOPED_TRACE(d.dpi);
        const int t = d.t;
        const int mid_y = 50;
        struct Point {
            QPoint pos;
            Qt::Edges edges;
        };
        // Points lie on both sides of each band's border. With t = 8, x = 7 is still left and 8 is
        // not, while 192 is the first right pixel and 191 is not. The top t rows yield nothing
        // even at the sides, so (0, 7) has no edge and (0, 8) is the left one.
        const Point points[] = {
            {{t - 1, mid_y}, Qt::LeftEdge},
            {{t, mid_y}, none},
            {{200 - t - 1, mid_y}, none},
            {{200 - t, mid_y}, Qt::RightEdge},
            {{100, 100 - t}, Qt::BottomEdge},
            {{100, 100 - t - 1}, none},
            {{0, 99}, Qt::BottomEdge | Qt::LeftEdge},
            {{199, 99}, Qt::BottomEdge | Qt::RightEdge},
            {{0, 0}, none},  // the top corners are not edges
            {{199, 0}, none},
            {{0, t - 1}, none},
            {{0, t}, Qt::LeftEdge},
            {{199, t - 1}, none},
            {{100, 0}, none},
        };
        for (const Point& p : points) {
            SCOPED_TRACE(::testing::Message() << p.pos.x() << "," << p.pos.y());
            EXPECT_EQ(frameless_edges(p.pos, size, d.dpi, false), p.edges);
            // With the last argument true, the same points yield no edge at all.
            EXPECT_EQ(frameless_edges(p.pos, size, d.dpi, true), none);
        }
    }
}

TEST(FramelessEdges, HoverShowsTheResizeCursor) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(200, 100);
    new FramelessEdges(window);
    window.show();
    // Delivers a move with no button pressed straight to the window, so the cursor can be read at
    // once without running the event loop. WA_SetCursor is set only while the widget has a cursor
    // of its own; without one the result counts as the arrow.
    const auto hover = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        return window.testAttribute(Qt::WA_SetCursor) ? window.cursor().shape() : Qt::ArrowCursor;
    };
    // The band is computed in device pixels and divided back into the logical pixels that mouse
    // positions use. At a ratio of 2: 192 / 12 = 16 device pixels, or 8 logical ones.
    const qreal t = std::max(1, static_cast<int>(96 * window.devicePixelRatioF()) / 12) /
                    window.devicePixelRatioF();
    EXPECT_EQ(hover({1, 50}), Qt::SizeHorCursor);
    EXPECT_EQ(hover({100, 50}), Qt::ArrowCursor);  // the cursor is given back
    EXPECT_EQ(hover({100, 100 - t / 2}), Qt::SizeVerCursor);
    EXPECT_EQ(hover({199, 99}), Qt::SizeFDiagCursor);
    EXPECT_EQ(hover({0, 99}), Qt::SizeBDiagCursor);
    EXPECT_EQ(hover({1, 1}), Qt::ArrowCursor);  // the top band
    // The point that gave a resize cursor above must give none once the window is maximised.
    window.showMaximized();
    EXPECT_EQ(hover({1, 50}), Qt::ArrowCursor);
}

}  // namespace
}  // namespace mirvok::window::test
