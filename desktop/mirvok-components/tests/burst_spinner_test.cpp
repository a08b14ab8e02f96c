// The burst spinner painted into images: the rising stroke clipped above the canvas bottom, the
// rays' fade-in and peak, long and short rays, the still picture without frames, and no frames
// for a spinner out of view.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStyleHints>

#include <set>

#include "mirvok-components/burst_spinner.hpp"

namespace mirvok::components {
namespace {

constexpr double kLoop = kBurstSpinnerLoopSeconds;

// The spinner at `t` of its loop on a transparent 52 × 52 image; `offset` shifts the canvas.
QImage spinner_at(double t, bool still = false, double offset = 0) {
    QImage image(kBurstSpinnerSide, kBurstSpinnerSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint_spinner_frame(painter, QRectF(offset, offset, kBurstSpinnerSide, kBurstSpinnerSide),
                        spinner_frame(t * kLoop, still));
    return image;
}

int max_alpha(const QImage& image) {
    int best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            best = std::max(best, qAlpha(image.pixel(x, y)));
        }
    }
    return best;
}

std::set<int> inked_rows(const QImage& image) {
    std::set<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                rows.insert(y);
            }
        }
    }
    return rows;
}

// The farthest inked pixel from the centre along the ray at `degrees`.
int ray_reach(const QImage& image, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    int reach = 0;
    for (int r = 1; r < 26; ++r) {
        const int x = static_cast<int>(std::floor(26.5 + r * std::cos(a)));
        const int y = static_cast<int>(std::floor(26.5 + r * std::sin(a)));
        if (qAlpha(image.pixel(x, y)) > 0) {
            reach = r;
        }
    }
    return reach;
}

TEST(BurstSpinner, FramesThroughTheLoop) {
    const struct {
        double t;
        SpinnerFrame::Kind kind;
        int alpha;
    } cases[] = {
        {0, SpinnerFrame::Kind::Rise, 0xAD},
        {0.19, SpinnerFrame::Kind::Rise, 0xAD},
        {0.2, SpinnerFrame::Kind::Rays, 0},
        {0.2 + 0.58 / 12, SpinnerFrame::Kind::Rays, 168},
        {0.77, SpinnerFrame::Kind::Rays, 3},
        {0.78, SpinnerFrame::Kind::Pause, 0},
        {1.0 + 0.1, SpinnerFrame::Kind::Rise, 0xAD},  // the next loop
    };
    for (const auto& c : cases) {
        const SpinnerFrame frame = spinner_frame(c.t * kLoop, false);
        EXPECT_EQ(frame.kind, c.kind) << c.t;
        EXPECT_EQ(frame.alpha, c.alpha) << c.t;
    }
    EXPECT_NEAR(spinner_frame(0.2 * kLoop, false).scale, 0.12, 1e-9);
    const SpinnerFrame still = spinner_frame(0.5 * kLoop, true);
    EXPECT_EQ(still.kind, SpinnerFrame::Kind::Rays);
    EXPECT_EQ(still.scale, 1.0);
    EXPECT_EQ(still.alpha, 0x52);
}

TEST(BurstSpinner, PaintedFrames) {
    // t = 0: from cy + 23 to cy + 25, one pixel above the bottom.
    EXPECT_EQ(inked_rows(spinner_at(0)), (std::set<int>{49, 50}));
    // Half-way the stroke rises with its full 8 px: from cy + 11.5 to cy + 19.5.
    const std::set<int> rising = inked_rows(spinner_at(0.1));
    EXPECT_EQ(*rising.begin(), 37);
    EXPECT_EQ(*rising.rbegin(), 45);
    // Rays: none at alpha 0, the peak at s = 1/12, nothing in the pause.
    EXPECT_EQ(max_alpha(spinner_at(0.2)), 0);
    EXPECT_EQ(max_alpha(spinner_at(0.2 + 0.58 / 12, false, 0.5)), 168);
    EXPECT_EQ(max_alpha(spinner_at(0.9)), 0);
    // Still: full-size rays, long at 0° and short at 30°, reaching 23 and 19 from the centre.
    const QImage still = spinner_at(0.9, true, 0.5);
    EXPECT_EQ(max_alpha(still), 0x52);
    EXPECT_EQ(ray_reach(still, 0), 23);
    EXPECT_EQ(ray_reach(still, 30), 19);
    EXPECT_EQ(qAlpha(still.pixel(26 + 10, 26)), 0) << "nothing inside the inner radius";
}

TEST(BurstSpinner, FramesOnlyWhileVisibleAndAnimated) {
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const SpinnerClock::time_point start = SpinnerClock::now();
    const SpinnerPart part(start);
    const QRectF bounds(0, 0, kBurstSpinnerSide, kBurstSpinnerSide);
    EXPECT_TRUE(part.paint(painter, bounds, QRectF(0, 0, 100, 100), start));
    EXPECT_FALSE(part.paint(painter, bounds, QRectF(60, 60, 40, 40), start)) << "out of view";

    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    EXPECT_TRUE(spinners_still());
    EXPECT_FALSE(part.paint(painter, bounds, QRectF(0, 0, 100, 100), start));
    {
        BurstSpinner spinner;
        const QImage grabbed = spinner.grab().toImage();
        EXPECT_GT(max_alpha(grabbed), 0) << "still rays";
        EXPECT_FALSE(spinner.animating());
    }
    hints->setCursorFlashTime(flash == 0 ? 1000 : flash);
    BurstSpinner spinner(SpinnerClock::now());
    spinner.show();
    spinner.grab();
    EXPECT_TRUE(spinner.animating());
    spinner.hide();
    EXPECT_FALSE(spinner.animating());
    hints->setCursorFlashTime(flash);
    EXPECT_EQ(spinner_process_start(), spinner_process_start());
}

}  // namespace
}  // namespace mirvok::components
