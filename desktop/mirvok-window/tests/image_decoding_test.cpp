// The limited image decoder: formats recognised from the bytes, the pixel ceiling read from the
// header without decoding, and the frame limits of animations.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <string>

#include "mirvok-window/image_decoding.hpp"
#include "testing/encoded_images.hpp"
#include "testing/test_images.hpp"

namespace mirvok::window::test {
namespace {

using mirvok::testing::gif_animation;
using mirvok::testing::ImageBytes;
using mirvok::testing::png_header_only;

// Feeds small generated images to two decoders and checks what each accepts and returns.
// decode_image_limited is tested for keeping the encoded bytes as they came,
// decode_image_for_display for turning stills into PNGs fitted to a square while passing small
// animations through. Both run from tables whose sizes sit on a limit and just past it, and a
// refusal is a null result. The helpers here build the input: flat red pictures, raw text, and a
// GIF with its last frame's data removed.
ImageBytes encoded(const char* format, int width = 8, int height = 6) {
    const QByteArray out =
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, Qt::red), format);
    EXPECT_FALSE(out.isEmpty()) << format;
    return ImageBytes(out.begin(), out.end());
}

// The bytes of the string alone, without a terminating zero.
ImageBytes text_bytes(const std::string& text) {
    return ImageBytes(text.begin(), text.end());
}

struct Case {
    const char* name;
    ImageBytes bytes;
    // Pixels over all frames of an animation. Stills have a ceiling of their own: a 24,000,000
    // pixel PNG passes with 16,000,000 here.
    std::uint64_t budget;
    // When true, a still is refused even if it would otherwise pass.
    bool animations_only;
    std::optional<ImageFormat> accepted;  // none: refused
};

// The animation with its last frame's image data taken out (the code size and the block
// terminator stay): the header scan still counts the frame, the reader no longer announces it.
ImageBytes gif_without_last_frame_data(std::size_t frames) {
    ImageBytes gif = gif_animation(100, 100, frames);
    // Depends on how gif_animation ends a file: 3 bytes of data, 1 terminator, 1 trailer. Another
    // layout there would make this cut the wrong bytes.
    const auto data = gif.end() - 5;  // the 3-byte sub-block before the terminator and trailer
    gif.erase(data, data + 3);
    return gif;
}

TEST(DecodeImageLimited, AcceptsAndRefusesByFormatSizeAndFrames) {
    const ImageBytes png = encoded("png");
    ImageBytes cut = png;
    // A PNG has 8 bytes of signature, then 4 of chunk length, 4 of chunk type and 4 of width.
    // Cutting at 20 leaves the width but not the height.
    cut.resize(20);  // the signature and half of the header
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
        "height=\"8\"/></svg>";
    // The numbers sit at the limits. Stills: 6000 x 4000 is 24,000,000 and passes, 6001 x 4000 is
    // 24,004,000 and fails. Frames add up: 2000 x 2000 x 4 is 16,000,000, a fifth makes
    // 20,000,000. 201 frames of 100 x 100 are only 2,010,000 pixels, so the frame count refuses
    // them. One frame of 2001 x 2000 is within the budget but over the canvas limit. 400 x 500
    // passes 2,000,000 with its eleventh frame. The index of a broken frame counts from 0.
    const std::vector<Case> cases = {
        {"png still", png, 16'000'000, false, ImageFormat::Png},
        {"jpeg still", encoded("jpeg"), 16'000'000, false, ImageFormat::Jpeg},
        {"webp still", encoded("webp"), 16'000'000, false, ImageFormat::WebP},
        {"bmp still", encoded("bmp"), 16'000'000, false, ImageFormat::Bmp},
        {"gif one frame", gif_animation(8, 6, 1), 16'000'000, false, ImageFormat::Gif},
        {"svg", text_bytes(svg), 16'000'000, false, std::nullopt},
        {"tiff", encoded("tiff"), 16'000'000, false, std::nullopt},
        {"text", text_bytes("not an image at all"), 16'000'000, false, std::nullopt},
        {"cut header", cut, 16'000'000, false, std::nullopt},
        {"empty", {}, 16'000'000, false, std::nullopt},
        // Only the header exists: passing proves no pixel is decoded.
        {"png 6000 x 4000 header", png_header_only(6000, 4000), 16'000'000, false,
         ImageFormat::Png},
        {"png 6001 x 4000 header", png_header_only(6001, 4000), 16'000'000, false, std::nullopt},
        {"gif 2000 x 2000, 4 frames", gif_animation(2000, 2000, 4), 16'000'000, false,
         ImageFormat::Gif},
        {"gif 2000 x 2000, 5 frames", gif_animation(2000, 2000, 5), 16'000'000, false,
         std::nullopt},
        {"gif 400 x 400, 100 frames", gif_animation(400, 400, 100), 16'000'000, false,
         ImageFormat::Gif},
        {"gif 100 x 100, 200 frames", gif_animation(100, 100, 200), 16'000'000, false,
         ImageFormat::Gif},
        {"gif 100 x 100, 201 frames", gif_animation(100, 100, 201), 16'000'000, false,
         std::nullopt},
        {"gif canvas over 4,000,000", gif_animation(2001, 2000, 1), 16'000'000, false,
         std::nullopt},
        {"gif canvas over a small budget", gif_animation(1000, 1001, 1), 1'000'000, false,
         std::nullopt},
        {"gif with a broken frame", gif_animation(100, 100, 5, 2), 16'000'000, false, std::nullopt},
        {"gif with a broken last frame", gif_animation(100, 100, 5, 4), 16'000'000, false,
         std::nullopt},
        {"gif whose last frame has no data", gif_without_last_frame_data(3), 16'000'000, false,
         std::nullopt},
        {"gif with a megabyte after its last frame",
         mirvok::testing::padded_gif(gif_animation(400, 300, 10), 1'048'576), 2'000'000, true,
         ImageFormat::Gif},
        {"gif over the budget by its last frame", gif_animation(400, 500, 11), 2'000'000, true,
         std::nullopt},
        {"gif, animations only", gif_animation(100, 100, 3), 2'000'000, true, ImageFormat::Gif},
        {"png, animations only", png, 2'000'000, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const EncodedImageRef image = decode_image_limited(c.bytes, c.budget, c.animations_only);
        // Compares both ways, so a wrong acceptance fails as well as a wrong refusal, and a null
        // image is never read below.
        ASSERT_EQ(image != nullptr, c.accepted.has_value()) << c.name;
        if (image) {
            EXPECT_EQ(image->format(), *c.accepted) << c.name;
            // The result holds the input unchanged, with no new encoding; for the padded GIF that
            // includes the padding.
            EXPECT_EQ(ImageBytes(image->bytes().begin(), image->bytes().end()), c.bytes) << c.name;
        }
    }
}

TEST(DecodeImageLimited, ContentIdFollowsTheBytesAndTheResultIsACopy) {
    // Not const, because it is overwritten further down to test the copy.
    ImageBytes first = encoded("png", 8, 6);
    // The same color and pixel count as the first, with the sides swapped, so the two differ in
    // shape only.
    const ImageBytes second = encoded("png", 6, 8);
    const EncodedImageRef a = decode_image_limited(first, kStillPixelBudget, false);
    const EncodedImageRef again = decode_image_limited(first, kStillPixelBudget, false);
    const EncodedImageRef b = decode_image_limited(second, kStillPixelBudget, false);
    ASSERT_TRUE(a && again && b);
    // Two separate decodes of equal bytes share an id, so it depends on the content and not on the
    // object.
    EXPECT_EQ(a->content_id(), again->content_id());
    EXPECT_NE(a->content_id(), b->content_id());
    // Zeroes the source buffer; a result that still pointed into it would no longer decode as 8 x
    // 6.
    first.assign(first.size(), 0);
    EXPECT_TRUE(QImage::fromData(a->bytes()).size() == QSize(8, 6));
    EXPECT_EQ(QImageReader::allocationLimit(), 512);  // MiB, for the whole process
}

QSize png_size(const EncodedImageRef& image) {
    QImage decoded;
    // Naming the format makes other data fail to load; the image then stays null and its 0 x 0
    // size matches no expected one.
    decoded.loadFromData(image->bytes(), "PNG");
    return decoded.size();
}

TEST(DecodeImageForDisplay, FitsStillsToTheSquareAndKeepsSmallAnimations) {
    const ImageBytes small_gif = gif_animation(100, 100, 10);   // 100,000 pixels decoded
    const ImageBytes heavy_gif = gif_animation(1000, 1000, 3);  // 3,000,000: over 2,000,000
    // 1,048,576 bytes is exactly 1 MiB, the largest GIF that stays animated. The variant with one
    // more byte holds the same frames, so size alone decides between them.
    const ImageBytes mib_gif = mirvok::testing::padded_gif(small_gif, 1'048'576);
    const ImageBytes mib_heavy_gif = mirvok::testing::padded_gif(heavy_gif, 1'048'576);
    const ImageBytes over_mib_gif = mirvok::testing::padded_gif(small_gif, 1'048'577);
    const ImageBytes png_100x50 = encoded("png", 100, 50);
    // 26,214,400 is 25 x 1,048,576, the largest input taken; the next one is a byte over.
    const ImageBytes largest = mirvok::testing::padded_png(png_100x50, 26'214'400);
    const ImageBytes over_largest = mirvok::testing::padded_png(png_100x50, 26'214'401);
    struct Case {
        const char* name;
        ImageBytes bytes;
        // The side of the square that the still is fitted to, enlarging as well as reducing.
        std::uint32_t side;
        bool allow_animation;
        std::optional<ImageFormat> format;
        // Left empty for animations and refusals, where it is not read.
        QSize size;  // of a PNG result
    };
    // The longer side becomes the square's side and the other follows: 100 x 50 into 640 is 640 x
    // 320, and 1200 x 900 gives 900 x 640 / 1200 = 480. For 3 x 2 into 5 the height is 3.33 and
    // becomes 3. For 3000 x 1 into 800 it is 0.27, which is raised to 1 so that the picture keeps
    // a row. The 60 x 40 header is refused because this function needs the pixels, unlike
    // decode_image_limited.
    const std::vector<Case> cases = {
        {"100 x 50 into 640", png_100x50, 640, true, ImageFormat::Png, {640, 320}},
        {"100 x 50 into 800", png_100x50, 800, false, ImageFormat::Png, {800, 400}},
        {"3000 x 1 into 800", encoded("png", 3000, 1), 800, false, ImageFormat::Png, {800, 1}},
        {"jpeg reduced", encoded("jpeg", 1200, 900), 640, true, ImageFormat::Png, {640, 480}},
        {"odd halves round away from zero",
         encoded("bmp", 3, 2),
         5,
         false,
         ImageFormat::Png,
         {5, 3}},
        {"1 MiB gif stays animated", mib_gif, 640, true, ImageFormat::Gif, {}},
        {"1 MiB gif, animations off", mib_gif, 640, false, ImageFormat::Png, {640, 640}},
        {"a byte over 1 MiB becomes a still",
         over_mib_gif,
         640,
         true,
         ImageFormat::Png,
         {640, 640}},
        {"1 MiB gif over the budget becomes a still",
         mib_heavy_gif,
         640,
         true,
         ImageFormat::Png,
         {640, 640}},
        {"25 MiB taken", largest, 640, true, ImageFormat::Png, {640, 320}},
        {"25 MiB and a byte refused", over_largest, 640, true, std::nullopt, {}},
        {"over 24,000,000 pixels", png_header_only(6000, 4001), 640, true, std::nullopt, {}},
        {"header without pixels", png_header_only(60, 40), 640, true, std::nullopt, {}},
        {"tiff", encoded("tiff"), 640, true, std::nullopt, {}},
        {"text", text_bytes("no picture"), 640, true, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const EncodedImageRef image = decode_image_for_display(c.bytes, c.side, c.allow_animation);
        // A refusal ends the case here, before the null result could be read.
        if (!c.format) {
            EXPECT_FALSE(image) << c.name;
            continue;
        }
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->format(), *c.format) << c.name;
        if (*c.format == ImageFormat::Png) {
            // Decodes the returned PNG again, so the size checked is that of the real picture.
            EXPECT_EQ(png_size(image), c.size) << c.name;
        } else {
            // An animation is passed through, so its length in bytes must equal the input's.
            EXPECT_EQ(image->bytes().size(), static_cast<qsizetype>(c.bytes.size())) << c.name;
        }
    }
}

}  // namespace
}  // namespace mirvok::window::test
