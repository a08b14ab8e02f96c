#include "mirvok-core/media/thumbnail.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <string>
#include <vector>

namespace mirvok::core::media {
namespace {

std::vector<std::uint8_t> encoded(const QImage& image, const char* format,
                                  QImageIOHandler::Transformations transform = {}) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    writer.setTransformation(transform);
    EXPECT_TRUE(writer.write(image)) << format << " " << writer.errorString().toStdString();
    return {bytes.begin(), bytes.end()};
}

QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// A one-colour GIF (Qt writes none) of red 200, green 30, blue 30, or fully transparent.
std::vector<std::uint8_t> flat_gif(std::uint16_t width, std::uint16_t height, bool transparent) {
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    const auto le16 = [&](std::uint16_t v) {
        gif.push_back(static_cast<std::uint8_t>(v));
        gif.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    le16(width);
    le16(height);
    gif.insert(gif.end(), {0x80, 0, 0, 200, 30, 30, 0, 0, 0});  // two colours
    gif.insert(gif.end(),
               {0x21, 0xF9, 4, static_cast<std::uint8_t>(transparent ? 1 : 0), 0, 0, 0, 0});
    gif.push_back(0x2C);
    le16(0);
    le16(0);
    le16(width);
    le16(height);
    gif.push_back(0);
    gif.push_back(2);  // minimum code size: codes of 3 bits, clear 4, end 5
    // Every pixel is a literal 0; a clear code after every two keeps the codes at 3 bits.
    std::vector<std::uint8_t> data;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](std::uint32_t code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    const std::size_t pixels = std::size_t{width} * height;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (i % 2 == 0) {
            put(4);
        }
        put(0);
    }
    put(5);
    if (count > 0) {
        data.push_back(static_cast<std::uint8_t>(bits));
    }
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        gif.push_back(static_cast<std::uint8_t>(n));
        gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    gif.push_back(0);
    gif.push_back(0x3B);
    return gif;
}

// The thumbnail's JPEG decoded again.
QImage decoded_thumbnail(const std::string& text) {
    const std::string prefix = "data:image/jpeg;base64,";
    EXPECT_TRUE(text.starts_with(prefix));
    const QByteArray jpeg =
        QByteArray::fromBase64(QByteArray::fromStdString(text.substr(prefix.size())));
    QImage image;
    EXPECT_TRUE(image.loadFromData(jpeg, "jpeg"));
    return image;
}

TEST(MediaThumbnail, SizesFollowTheFitRule) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t width;
        std::uint32_t height;
        std::optional<QSize> want;
    } cases[] = {
        {encoded(filled(40, 30, Qt::red), "png"), 40, 30, std::nullopt},
        {encoded(filled(48, 10, Qt::red), "png"), 48, 10, std::nullopt},
        {flat_gif(40, 30, false), 40, 30, QSize(40, 30)},
        {flat_gif(200, 100, false), 200, 100, QSize(48, 24)},
        {encoded(filled(49, 10, Qt::red), "png"), 49, 10, QSize(48, 10)},
        {encoded(filled(4000, 3000, Qt::red), "jpeg"), 4000, 3000, QSize(48, 36)},
        {encoded(filled(100, 1, Qt::red), "png"), 100, 1, QSize(48, 1)},
        {encoded(filled(1, 300, Qt::red), "jpeg"), 1, 300, QSize(1, 48)},
        // Rotated by a quarter turn in its orientation tag.
        {encoded(filled(4000, 3000, Qt::red), "jpeg", QImageIOHandler::TransformationRotate90),
         4000, 3000, QSize(36, 48)},
    };
    for (const Case& c : cases) {
        const auto thumbnail = make_inline_thumbnail(c.bytes, c.width, c.height);
        ASSERT_EQ(thumbnail.has_value(), c.want.has_value()) << c.width << "x" << c.height;
        if (thumbnail) {
            EXPECT_LE(thumbnail->size(), kThumbnailTextLimit);
            EXPECT_EQ(decoded_thumbnail(*thumbnail).size(), *c.want) << c.width << "x" << c.height;
        }
    }
}

TEST(MediaThumbnail, UnreadableAndOversizedImagesGiveNothing) {
    EXPECT_EQ(make_inline_thumbnail({}, 100, 100), std::nullopt);
    const std::string text = "not an image at all, though named photo.png";
    EXPECT_EQ(make_inline_thumbnail(
                  {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 100, 100),
              std::nullopt);
    // Over 32,000,000 pixels by the header's size: refused before the bytes are looked at.
    const auto small = encoded(filled(80, 40, Qt::red), "png");
    EXPECT_EQ(make_inline_thumbnail(small, 8000, 4001), std::nullopt);
    EXPECT_TRUE(make_inline_thumbnail(small, 8000, 4000));
    // A truncated PNG is recognised but does not decode.
    auto cut = encoded(filled(400, 300, Qt::red), "png");
    cut.resize(cut.size() / 2);
    EXPECT_EQ(make_inline_thumbnail(cut, 400, 300), std::nullopt);
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

// A PNG whose header claims `side` × `side` pixels, with no image data behind it.
std::vector<std::uint8_t> png_header_only(std::uint32_t side) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                     0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (int shift : {24, 16, 8, 0, 24, 16, 8, 0}) {
        png.push_back(static_cast<std::uint8_t>(side >> shift));
    }
    png.insert(png.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    const std::uint32_t crc = crc32(png.data() + 12, 17);
    for (int shift : {24, 16, 8, 0}) {
        png.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return png;
}

TEST(MediaThumbnail, AHeaderAboveTheAllocationLimitIsRefusedBeforeDecoding) {
    // 12,000 × 12,000 × 4 bytes is above 512 MiB; the caller's size claims a small picture.
    EXPECT_EQ(make_inline_thumbnail(png_header_only(12000), 100, 100), std::nullopt);
}

TEST(MediaThumbnail, TransparencyIsRefusedOrFlattened) {
    QImage one_half = filled(60, 60, Qt::blue, QImage::Format_ARGB32);
    one_half.setPixelColor(5, 5, QColor(0, 0, 255, 128));
    EXPECT_EQ(make_inline_thumbnail(encoded(one_half, "png"), 60, 60), std::nullopt);
    EXPECT_TRUE(make_inline_thumbnail(
        encoded(filled(60, 60, Qt::blue, QImage::Format_ARGB32), "png"), 60, 60));

    // A fully transparent GIF is flattened onto the background.
    const auto gif = flat_gif(40, 30, true);
    const auto thumbnail = make_inline_thumbnail(gif, 40, 30);
    ASSERT_TRUE(thumbnail);
    const QColor pixel = decoded_thumbnail(*thumbnail).pixelColor(20, 15);
    // JPEG at quality 55 moves a flat colour by a step or two at most.
    EXPECT_NEAR(pixel.red(), 232, 3);
    EXPECT_NEAR(pixel.green(), 239, 3);
    EXPECT_NEAR(pixel.blue(), 248, 3);
}

TEST(MediaThumbnail, FlatteningRoundsAsTheRuleSays) {
    const std::vector<std::uint8_t> rgba = {
        0,   0,   0,   0,    // transparent: the background
        0,   0,   0,   128,  // half-covered black
        10,  20,  30,  255,  // opaque: unchanged
        255, 255, 255, 1,
    };
    EXPECT_EQ(flatten_rgba_on_background(2, 2, rgba),
              (std::vector<std::uint8_t>{232, 239, 248, 116, 119, 124, 10, 20, 30, 232, 239, 248}));
}

TEST(MediaThumbnail, FittingKeepsTheAspectRatioAndEverySideAtLeastOne) {
    EXPECT_EQ(fit_inside(4000, 3000, 48, 48), (ScaledSize{48, 36}));
    EXPECT_EQ(fit_inside(3000, 4000, 48, 48), (ScaledSize{36, 48}));
    EXPECT_EQ(fit_inside(100, 1, 48, 48), (ScaledSize{48, 1}));
    EXPECT_EQ(fit_inside(10000, 3, 48, 48), (ScaledSize{48, 1}));
    EXPECT_EQ(fit_inside(97, 50, 48, 48), (ScaledSize{48, 25}));  // 24.74 rounds up
}

}  // namespace
}  // namespace mirvok::core::media
