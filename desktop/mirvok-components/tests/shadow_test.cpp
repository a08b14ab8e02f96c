// A block's shadow: blurred evenly on every side of an odd-sized block (whose picture rows carry
// padding), strongest at the block's edge and fading outwards, full under the block's middle; and
// blocks painted one after another, of other sizes, corners or depths, each get their own.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "mirvok-components/style.hpp"

namespace mirvok::components {
namespace {

TEST(BlockShadow, BlurredEvenlyAndFadingOutwards) {
    QImage canvas(200, 150, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    BoxStyle style;
    style.shadows[0] = Shadow{0, 0, 16, 0, 120};
    // 41 x 31 at whole pixels: the shadow's picture is 73 pixels wide, its rows padded to 76.
    const QRect box(60, 40, 41, 31);
    {
        QPainter painter(&canvas);
        paint_shadows(painter, QRectF(box), style);
    }
    const auto alpha = [&](int x, int y) { return qAlpha(canvas.pixel(x, y)); };

    // Mirrored about the block's middle, row by row and column by column.
    const int mirror_x = 2 * box.left() + box.width() - 1,
              mirror_y = 2 * box.top() + box.height() - 1;
    int differing = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const int mx = mirror_x - x, my = mirror_y - y;
            if (mx >= 0 && mx < canvas.width() && my >= 0 && my < canvas.height()) {
                differing += alpha(x, y) != alpha(mx, y) || alpha(x, y) != alpha(x, my);
            }
        }
    }
    EXPECT_EQ(differing, 0);

    const int mid_y = box.center().y();
    EXPECT_GT(alpha(box.left() - 1, mid_y), alpha(box.left() - 6, mid_y));
    EXPECT_GT(alpha(box.left() - 6, mid_y), alpha(box.left() - 12, mid_y));
    EXPECT_GT(alpha(box.left() - 12, mid_y), 0);
    EXPECT_GT(alpha(box.center().x(), box.top() - 1), alpha(box.center().x(), box.top() - 8));
    EXPECT_EQ(alpha(box.left() - 17, mid_y), 0) << "nothing beyond the shadow's margin";
    EXPECT_GE(alpha(box.center().x(), mid_y), 100);
    EXPECT_LE(alpha(box.center().x(), mid_y), 120);
}

// The shadow alone of `box`, on a transparent canvas.
QImage shadow_of(const QRect& box, const BoxStyle& style) {
    QImage canvas(240, 160, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    paint_shadows(painter, QRectF(box), style);
    return canvas;
}

// Painted one after another, each block's shadow fits that block: its size, its depth and its
// corners, and the same block painted again gets the same shadow.
TEST(BlockShadow, EachBlockPaintedInTurnGetsItsOwn) {
    BoxStyle deep;
    deep.shadows[0] = Shadow{0, 0, 12, 0, 160};
    BoxStyle faint = deep;
    faint.shadows[0].alpha = 40;
    BoxStyle rounded = deep;
    rounded.radius = 14;
    const QRect small(90, 60, 30, 30), wide(20, 60, 170, 30);
    struct Shown {
        const char* name;
        QRect box;
        const BoxStyle* style;
    };
    const Shown order[] = {{"small", small, &deep},       {"wide", wide, &deep},
                           {"faint", small, &faint},      {"rounded", small, &rounded},
                           {"small again", small, &deep}, {"wide again", wide, &deep}};
    std::vector<QImage> shown;
    for (const Shown& s : order) {
        SCOPED_TRACE(s.name);
        const QImage canvas = shadow_of(s.box, *s.style);
        const auto alpha = [&](int x, int y) { return qAlpha(canvas.pixel(x, y)); };
        const int depth = s.style->shadows[0].alpha, y = s.box.center().y();
        for (int x : {s.box.left() + 6, s.box.center().x(), s.box.right() - 6}) {
            EXPECT_GE(alpha(x, y), depth * 8 / 10) << x;
            EXPECT_LE(alpha(x, y), depth) << x;
        }
        EXPECT_GT(alpha(s.box.left() - 2, y), 0);
        EXPECT_EQ(alpha(s.box.left() - 13, y), 0);
        EXPECT_EQ(alpha(s.box.right() + 13, y), 0);
        shown.push_back(canvas);
    }
    const auto corner_alpha = [&](int i) { return qAlpha(shown[i].pixel(small.topLeft())); };
    EXPECT_LT(corner_alpha(3), corner_alpha(0)) << "a rounded corner casts less";
    EXPECT_TRUE(shown[4] == shown[0]);
    EXPECT_TRUE(shown[5] == shown[1]);
}

}  // namespace
}  // namespace mirvok::components
