// A block's shadow: blurred evenly on every side of an odd-sized block (whose picture rows carry
// padding), strongest at the block's edge and fading outwards, full under the block's middle.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

}  // namespace
}  // namespace mirvok::components
