// WebP pictures (decoded through Qt's WebP plugin) go on to a thumbnail whatever their size and
// transparency, flattened onto the thumbnail background.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include "media_test_images.hpp"
#include "mirvok-core/media/thumbnail.hpp"

namespace mirvok::core::media {
namespace {

QColor thumbnail_centre(const std::string& data_url) {
    const std::string prefix = "data:image/jpeg;base64,";
    EXPECT_TRUE(data_url.starts_with(prefix));
    const QByteArray jpeg =
        QByteArray::fromBase64(QByteArray::fromStdString(data_url.substr(prefix.size())));
    const QImage image = QImage::fromData(jpeg);
    EXPECT_FALSE(image.isNull());
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

std::vector<std::uint8_t> lossless_webp(const QImage& image) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "webp");
    writer.setQuality(100);  // lossless
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return {bytes.begin(), bytes.end()};
}

TEST(WebpThumbnail, TransparentWebpIsFlattenedOntoTheBackground) {
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("webp"));
    const struct {
        int side;
        QColor colour;
        int red, green, blue;
    } cases[] = {
        {40, QColor(0, 0, 0, 0), 232, 239, 248},    // small and fully transparent
        {60, QColor(0, 0, 0, 128), 116, 119, 124},  // half-covered black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        QImage image(c.side, c.side, QImage::Format_ARGB32);
        image.fill(c.colour);
        const auto bytes = lossless_webp(image);
        const auto thumbnail = make_inline_thumbnail(bytes, c.side, c.side);
        ASSERT_TRUE(thumbnail);
        const QColor pixel = thumbnail_centre(*thumbnail);
        // JPEG at quality 55 moves a flat colour by a step or two at most.
        EXPECT_NEAR(pixel.red(), c.red, 3);
        EXPECT_NEAR(pixel.green(), c.green, 3);
        EXPECT_NEAR(pixel.blue(), c.blue, 3);
    }
    // The same half-covered picture as PNG gives none.
    QImage png(60, 60, QImage::Format_ARGB32);
    png.fill(QColor(0, 0, 0, 128));
    EXPECT_EQ(make_inline_thumbnail(media_test::encoded_image(png, "png"), 60, 60), std::nullopt);
}

}  // namespace
}  // namespace mirvok::core::media
