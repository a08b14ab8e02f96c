// The crop of a capture: the logical rectangle onto device pixels (a 150 % monitor, halves, the
// edges, NaN, an empty viewport), the PNG it gives (the region's pixels, RGB at 8 bits, deflate's
// fastest level, filters chosen per row), the texts of an empty region and of a capture without
// pixels (or in a layout it cannot be read as), and the 25 MiB bound at its edge.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "mirvok-window/screenshot/crop_encode.hpp"
#include "mirvok-window/screenshot/selection_overlay.hpp"
#include "screenshot_fixture.hpp"

namespace mirvok::window::test {
namespace {

// The expected bounds are in the order left, right, top, bottom, in device pixels. Right and
// bottom are exclusive, so {15, 165, 15, 90} is 150 columns by 75 rows.
struct CropBoundsCase {
    const char* name;
    QSize image;
    QRectF rect;
    QSizeF viewport;
    CropBounds expected;
};

// Each edge is scaled by image size over viewport size, rounded, then held within the image. Edges
// are mapped one by one, not as origin plus size.
TEST(ScreenshotCrop, LogicalRectangleMapsOntoDevicePixels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the first case the scale is about 1.5, so the edges 10 and 110 become 15 and 165. In the
    // second it is 2.5: 1 gives 2.5 and rounds to 3, while 3 gives 7.5, rounds to 8 and is cut to
    // 5. A NaN height makes the bottom 0 above a top of 20, which is an empty region. The huge
    // case must be limited before the conversion, since a double out of range has no defined value
    // as an int.
    const CropBoundsCase cases[] = {
        {"2560 x 1440 shown at 150 %", QSize(2560, 1440), QRectF(10, 10, 100, 50),
         QSizeF(1706.67, 960), CropBounds{15, 165, 15, 90}},
        {"halves round away from zero", QSize(5, 5), QRectF(1, 1, 2, 2), QSizeF(2, 2),
         CropBounds{3, 5, 3, 5}},
        {"past every edge", QSize(2560, 1440), QRectF(-40, -8, 2000, 1200), QSizeF(1706.67, 960),
         CropBounds{0, 2560, 0, 1440}},
        {"NaN edges become 0", QSize(100, 100), QRectF(nan, 10, 20, nan), QSizeF(50, 50),
         CropBounds{0, 0, 20, 0}},
        {"an empty viewport", QSize(100, 80), QRectF(0, 5, 10, 10), QSizeF(0, 0),
         CropBounds{0, 100, 80, 80}},
        {"a huge rectangle saturates before the limit", QSize(64, 48), QRectF(0, 0, 1e30, 1e30),
         QSizeF(1, 1), CropBounds{0, 64, 0, 48}},
    };
    for (const CropBoundsCase& c : cases) {
        EXPECT_EQ(crop_bounds(c.image, c.rect, c.viewport), c.expected) << c.name;
    }
}

// The filter byte of each row, read back from the PNG's image data.
std::set<int> row_filters(const QByteArray& png, int width, int height) {
    // A PNG may split its image data over several IDAT chunks that form one zlib stream, so they
    // are joined before inflating.
    QByteArray deflated;
    // The first chunk follows the 8-byte signature. Every chunk has 12 bytes around its data:
    // length, type and checksum.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto length = static_cast<qsizetype>(
            qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(png.constData() + at)));
        if (png.mid(at + 4, 4) == "IDAT") {
            deflated += png.mid(at + 8, length);
        }
        at += 12 + length;
    }
    // Each row is one filter byte followed by three bytes a pixel. For 64 x 64 that is 64 times
    // 193, or 12352 bytes.
    const quint32 raw_size = static_cast<quint32>(height) * (1 + static_cast<quint32>(width) * 3);
    // qUncompress expects the unpacked size as four big-endian bytes before the zlib stream. A PNG
    // does not have them, so they are added here.
    QByteArray framed(4, '\0');
    qToBigEndian(raw_size, reinterpret_cast<uchar*>(framed.data()));
    const QByteArray raw = qUncompress(framed + deflated);
    std::set<int> filters;
    // When inflating fails, raw is empty and the set stays empty, so the caller's check fails
    // without reading past the data.
    for (int row = 0; row < height && !raw.isEmpty(); ++row) {
        filters.insert(static_cast<uchar>(raw[row * (1 + width * 3)]));
    }
    return filters;
}

TEST(ScreenshotCrop, ScaledRegionBecomesAnRgbPngOfItsPixels) {
    const QImage capture = pattern_capture(2560, 1440);
    expected<EncodedImageRef, std::string> made =
        crop_and_encode_screenshot(capture, QRectF(10, 10, 100, 50), QSizeF(1706.67, 960));
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ((*made)->format(), ImageFormat::Png);
    const QByteArray& png = (*made)->bytes();
    const QImage decoded = QImage::fromData(png, "PNG");
    ASSERT_EQ(decoded.size(), QSize(150, 75));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB888),
              expected_region(capture, QRect(15, 15, 150, 75)));
    // IHDR: bit depth 8, colour type 2 (truecolour without alpha); zlib's level field 0 (fastest).
    EXPECT_EQ(static_cast<uchar>(png[24]), 8);
    // The header fields sit at fixed places: 8 bytes of signature, 8 of length and type, then 8 of
    // width and height put the depth at 24 and the colour type at 25.
    EXPECT_EQ(static_cast<uchar>(png[25]), 2);
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    // The stream starts four bytes after the start of the chunk's name. Its second byte holds the
    // level in the top two bits.
    EXPECT_EQ(static_cast<uchar>(png[idat + 5]) >> 6, 0);
}

// selection_rect puts the two corners in order, so the drag's direction is gone before the crop.
// The capture is twice the viewport, hence 60, 80, 200, 100 in device pixels.
TEST(ScreenshotCrop, ReversedDragGivesTheSameCrop) {
    const QImage capture = pattern_capture(800, 600);
    const QSizeF viewport(400, 300);
    const QRectF forward = selection_rect(QPointF(30, 40), QPointF(130, 90), viewport);
    const QRectF reversed = selection_rect(QPointF(130, 90), QPointF(30, 40), viewport);
    EXPECT_EQ(forward, QRectF(30, 40, 100, 50));
    EXPECT_EQ(reversed, forward);
    expected<EncodedImageRef, std::string> a =
        crop_and_encode_screenshot(capture, forward, viewport);
    expected<EncodedImageRef, std::string> b =
        crop_and_encode_screenshot(capture, reversed, viewport);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(QImage::fromData((*b)->bytes(), "PNG").convertToFormat(QImage::Format_RGB888),
              expected_region(capture, QRect(60, 80, 200, 100)));
}

// The drag's far corner at 400 is cut to 150 and its start at -30 to 0, which leaves 30 x 70.
// Doubled, that is the 60 x 140 region starting at 240.
TEST(ScreenshotCrop, DragPastTheEdgesIsClampedToTheViewport) {
    const QImage capture = pattern_capture(300, 200);
    const QSizeF viewport(150, 100);
    const QRectF clamped = selection_rect(QPointF(120, -30), QPointF(400, 70), viewport);
    EXPECT_EQ(clamped, QRectF(120, 0, 30, 70));
    expected<EncodedImageRef, std::string> made =
        crop_and_encode_screenshot(capture, clamped, viewport);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(QImage::fromData((*made)->bytes(), "PNG").convertToFormat(QImage::Format_RGB888),
              expected_region(capture, QRect(240, 0, 60, 140)));
}

TEST(ScreenshotCrop, RowsGetTheFilterThatSuitsThem) {
    // Rows of one colour each (the left neighbour predicts them) above rows that repeat the row
    // over them (the pixel above predicts them).
    QImage capture = noise_capture(64, 64, 7);
    // Each of these rows takes the colour of its first noise pixel, so it is flat across but
    // unlike the row above it.
    for (int y = 0; y < 32; ++y) {
        const QRgb colour = capture.pixel(0, y);
        for (int x = 0; x < 64; ++x) {
            capture.setPixel(x, y, colour);
        }
    }
    // Row 32 keeps its noise and is the pattern for the rest, so copying starts at 33.
    for (int y = 33; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            capture.setPixel(x, y, capture.pixel(x, 32));
        }
    }
    expected<EncodedImageRef, std::string> made =
        crop_and_encode_screenshot(capture, QRectF(0, 0, 64, 64), QSizeF(64, 64));
    ASSERT_TRUE(made) << made.error();
    const std::set<int> filters = row_filters((*made)->bytes(), 64, 64);
    // Filter 1 predicts from the left and 2 from above. Finding both shows that the choice is made
    // row by row, not once for the image.
    EXPECT_TRUE(filters.contains(1) && filters.contains(2)) << filters.size();
}

struct CropRefusalCase {
    const char* name;
    QImage capture;
    QRectF rect;
    const char* text;
};

// Capture and viewport are the same size, so nothing is scaled. The edges 10 and 10.2 both round
// to 10, and 200 and 250 are both cut to 100: neither leaves a column. These are encoding
// failures, while a capture that cannot be read has its own text.
TEST(ScreenshotCrop, RefusalsSayWhy) {
    const CropRefusalCase cases[] = {
        {"a rectangle of zero device pixels", pattern_capture(100, 100), QRectF(10, 10, 0.2, 30),
         kScreenshotEncodeFailed},
        {"a rectangle wholly past the edge", pattern_capture(100, 100), QRectF(200, 200, 50, 50),
         kScreenshotEncodeFailed},
        {"a capture without pixels", QImage(), QRectF(10, 10, 20, 20), kCaptureRegionUnreadable},
        // Three bytes a pixel: read as the capture's four, the rows would be overrun.
        {"a capture in another layout",
         pattern_capture(100, 100).convertToFormat(QImage::Format_RGB888), QRectF(0, 0, 100, 100),
         kCaptureRegionUnreadable},
    };
    for (const CropRefusalCase& c : cases) {
        expected<EncodedImageRef, std::string> made =
            crop_and_encode_screenshot(c.capture, c.rect, QSizeF(100, 100));
        ASSERT_FALSE(made) << c.name;
        EXPECT_EQ(made.error(), c.text) << c.name;
    }
}

TEST(ScreenshotCrop, TwentyFiveMebibytesIsTheLargestPng) {
    struct SizeCase {
        qsizetype bytes;
        bool accepted;
    };
    // 25 times 1024 times 1024 is 26,214,400, and that size itself is still accepted. The bytes
    // are plain filler, not a PNG, so only their number decides.
    for (const SizeCase c : {SizeCase{26'214'400, true}, SizeCase{26'214'401, false}}) {
        const QByteArray png(c.bytes, 'p');
        expected<EncodedImageRef, std::string> kept = accept_screenshot_png(png);
        ASSERT_EQ(kept.has_value(), c.accepted) << c.bytes;
        if (c.accepted) {
            EXPECT_EQ((*kept)->bytes(), png);
            EXPECT_EQ((*kept)->format(), ImageFormat::Png);
        } else {
            EXPECT_EQ(kept.error(), kScreenshotTooLarge);
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test
