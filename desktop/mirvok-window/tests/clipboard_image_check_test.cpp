// The pasted image check on real encoded images: the format tag, the size limits, the decode of
// small images and the conversion of large bitmaps.
#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>

#include "mirvok-window/image_decoding.hpp"
#include "testing/encoded_images.hpp"

namespace mirvok::window::test {
namespace {

QByteArray encoded(const char* format, int width = 8, int height = 6) {
    const QByteArray out =
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, Qt::blue), format);
    EXPECT_FALSE(out.isEmpty()) << format;
    return out;
}

QByteArray padded(QByteArray bytes, qsizetype size) {
    bytes.resize(size, '\0');
    return bytes;
}

void put_le(QByteArray& b, int at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        b[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// A 32-bit BMP's file and info headers claiming `width` x `height`, with no pixel behind them.
QByteArray bmp_header(std::uint32_t width, std::uint32_t height) {
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put_le(b, 2, 54 + width * height * 4, 4);
    put_le(b, 10, 54, 4);
    put_le(b, 14, 40, 4);
    put_le(b, 18, width, 4);
    put_le(b, 22, height, 4);
    put_le(b, 26, 1, 2);
    put_le(b, 28, 32, 2);
    return b;
}

struct Case {
    const char* name;
    QByteArray bytes;
    ImageFormat tag;
    // The extension and the image's format, or the refusal.
    std::optional<std::pair<std::string, ImageFormat>> accepted;
    std::string refusal;
};

TEST(CheckClipboardImage, AcceptsConvertsAndRefuses) {
    const QByteArray jpeg = encoded("jpeg");
    const std::vector<Case> cases = {
        {"an empty PNG", {}, ImageFormat::Png, std::nullopt, "剪贴板图片为空"},
        {"an SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ImageFormat::Svg, std::nullopt,
         "剪贴板图片格式不受支持"},
        {"an empty SVG: the tag is asked first",
         {},
         ImageFormat::Svg,
         std::nullopt,
         "剪贴板图片格式不受支持"},
        {"a TIFF", encoded("tiff"), ImageFormat::Tiff, std::nullopt, "剪贴板图片格式不受支持"},
        {"a JPEG", jpeg, ImageFormat::Jpeg, std::pair{std::string("jpg"), ImageFormat::Jpeg}, {}},
        {"a small BMP stays a BMP",
         encoded("bmp"),
         ImageFormat::Bmp,
         std::pair{std::string("bmp"), ImageFormat::Bmp},
         {}},
        {"the extension follows the tag, the format the content",
         jpeg,
         ImageFormat::Png,
         std::pair{std::string("png"), ImageFormat::Jpeg},
         {}},
        {"text under a PNG tag", "not a picture", ImageFormat::Png, std::nullopt,
         "无法预览剪贴板图片"},
        {"a PNG of 30,000,000 bytes", padded(encoded("png"), 30'000'000), ImageFormat::Png,
         std::nullopt, "剪贴板图片必须在 25 MiB 以内"},
        {"a BMP one byte over the bitmap limit", padded(encoded("bmp"), 96'004'097),
         ImageFormat::Bmp, std::nullopt, "剪贴板图片必须在 25 MiB 以内"},
        {"a large bitmap whose header is broken", padded(QByteArray("BM"), 27'000'000),
         ImageFormat::Bmp, std::nullopt, "无法识别剪贴板位图"},
        {"a large bitmap over 24,000,000 pixels", padded(bmp_header(5000, 5000), 27'000'000),
         ImageFormat::Bmp, std::nullopt, "剪贴板图片分辨率超出预览范围"},
        {"a BMP of 4,000 x 5,000 in 90,000,000 bytes",
         padded(encoded("bmp", 4000, 5000), 90'000'000),
         ImageFormat::Bmp,
         std::pair{std::string("png"), ImageFormat::Png},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_clipboard_image(c.bytes, c.tag);
        if (!c.accepted) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.refusal);
            continue;
        }
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(checked->extension, c.accepted->first);
        ASSERT_TRUE(checked->image);
        EXPECT_EQ(checked->image->format(), c.accepted->second);
        const QImage image = QImage::fromData(checked->image->bytes());
        EXPECT_FALSE(image.isNull());
        if (c.tag == ImageFormat::Bmp && c.bytes.size() > 26'214'400) {
            // The converted picture is the bitmap's, pixel for pixel.
            EXPECT_EQ(image.size(), QSize(4000, 5000));
            EXPECT_EQ(image.pixelColor(1234, 4321), QColor(Qt::blue));
            EXPECT_LE(checked->image->bytes().size(), 26'214'400);
        } else {
            // A kept image is the clipboard's own bytes.
            EXPECT_EQ(checked->image->bytes(), c.bytes);
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test
