/*
 * Checks `differing_pixels` against pictures whose differences are known beforehand. Both tests
 * draw the same generated pattern twice, overwrite chosen pixels in one copy and compare the count
 * with the number changed. The first runs a table of storage formats, areas and edits on equal
 * sizes; the second gives pictures of unequal size, down to an empty one.
 */
#include "testing/xvfb_pictures.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirvok::testing {
namespace {

// A picture whose every pixel has a colour of its own, in `format`.
QImage patterned(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 5 and 7 are odd, so red repeats only after 256 columns and green after 256 rows; at
            // 40 by 30 nothing wraps, and pixel (3, 0) is (15, 0, 3).
            image.setPixel(x, y, qRgb(x * 5 % 256, y * 7 % 256, (x + y) % 256));
        }
    }
    return image.convertToFormat(format);
}

TEST(ScreenPictureCompare, CountsTheChangedPixelsOfTheAreaOnly) {
    struct Case {
        std::string name;
        QImage::Format format_a;
        QImage::Format format_b;
        std::function<void(QImage&)> change;
        QRect area;
        int differing;
    };
    const QRect whole(0, 0, 40, 30);
    const auto set = [](int x, int y, QRgb colour) {
        // Captured by value, because the returned function outlives this call's arguments.
        return [=](QImage& image) { image.setPixel(x, y, colour); };
    };
    const std::vector<Case> cases = {
        {"the same", QImage::Format_RGB32, QImage::Format_RGB32, [](QImage&) {}, whole, 0},
        {"one blue step", QImage::Format_RGB32, QImage::Format_RGB32, set(3, 0, qRgb(15, 0, 4)),
         whole, 1},
        {"three in three rows", QImage::Format_RGB32, QImage::Format_RGB32,
         [](QImage& image) {
             image.setPixel(0, 0, qRgb(1, 2, 3));
             image.setPixel(39, 12, qRgb(1, 2, 3));
             image.setPixel(20, 29, qRgb(1, 2, 3));
         },
         whole, 3},
        {"a change left of the area", QImage::Format_RGB32, QImage::Format_RGB32,
         [](QImage& image) {
             // Column 4 lies just outside the area, which begins at column 5, so only the second
             // edit counts.
             image.setPixel(4, 5, qRgb(1, 2, 3));
             image.setPixel(10, 5, qRgb(1, 2, 3));
         },
         QRect(5, 0, 35, 30), 1},
        {"an area past the pictures", QImage::Format_RGB32, QImage::Format_RGB32,
         set(39, 29, qRgb(1, 2, 3)), QRect(30, 20, 100, 100), 1},
        {"alpha counts", QImage::Format_ARGB32, QImage::Format_ARGB32,
         set(7, 7, qRgba(35, 49, 14, 200)), whole, 1},
        {"the unused byte of a word does not", QImage::Format_RGB32, QImage::Format_RGB32,
         [](QImage& image) {
             // Clears the top byte alone: the rows then differ as raw bytes though no colour does,
             // which takes the comparison past its whole-row shortcut to the mask.
             auto* word = reinterpret_cast<std::uint32_t*>(image.scanLine(9)) + 9;
             *word &= 0x00ffffffu;
         },
         whole, 0},
        {"other storage by colour", QImage::Format_RGB32, QImage::Format_RGB888,
         set(2, 2, qRgb(1, 2, 3)), whole, 1},
    };
    for (const Case& c : cases) {
        const QImage a = patterned(40, 30, c.format_a);
        // Drawn afresh for each case, so that no edit carries over into the next.
        QImage b = patterned(40, 30, c.format_b);
        c.change(b);
        EXPECT_EQ(differing_pixels(a, b, c.area), c.differing) << c.name;
        EXPECT_EQ(differing_pixels(b, a, c.area), c.differing) << c.name << ", turned round";
    }
}

TEST(ScreenPictureCompare, PicturesOfOtherSizesCompareWhereBothHavePixels) {
    const QImage small = patterned(20, 10, QImage::Format_RGB32);
    QImage large = patterned(40, 30, QImage::Format_RGB32);
    large.setPixel(30, 25, qRgb(1, 2, 3));  // outside the small one
    EXPECT_EQ(differing_pixels(small, large, QRect(0, 0, 40, 30)), 0);
    // The small picture's last pixel, so the clipped area must include its right and bottom edges.
    large.setPixel(19, 9, qRgb(1, 2, 3));
    EXPECT_EQ(differing_pixels(small, large, QRect(0, 0, 40, 30)), 1);
    EXPECT_EQ(differing_pixels(QImage(), large, QRect(0, 0, 40, 30)), 0);
}

}  // namespace
}  // namespace mirvok::testing
