// The background decodes of received media on real images and a real MP4: the download preview
// (a picture, a video's first frame, nothing), and the validation of full-size originals with
// their 800-pixel display copies, an original too large to show kept valid.
#include "mirvok-window/media/decode_jobs.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "testing/encoded_images.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_images.hpp"
#include "testing/test_video.hpp"

namespace mirvok::window::test {
namespace {

using mirvok::testing::gif_animation;
using mirvok::testing::png_header_only;

Bytes encoded(const char* format, int width, int height) {
    const QByteArray out =
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, Qt::green), format);
    // EXPECT and not ASSERT, as gtest's ASSERT macros return without a value and so work only in
    // void functions.
    EXPECT_FALSE(out.isEmpty()) << format;
    return Bytes(out.begin(), out.end());
}

// Decodes the bytes again, so the real pixel size is measured. Bytes that do not decode leave a
// null QImage of size 0 x 0 and the comparison fails. The reference itself must not be null, so
// callers check it first.
QSize size_of(const EncodedImageRef& image) {
    QImage decoded;
    decoded.loadFromData(image->bytes());
    return decoded.size();
}

TEST(LoadDownloadPreview, PictureOrFirstFrameOrNothing) {
    const auto png = load_download_preview(encoded("png", 100, 50));
    ASSERT_TRUE(std::holds_alternative<EncodedImageRef>(png));
    // Small pictures are enlarged too: 100 x 50 times 6.4 gives 640 x 320.
    EXPECT_EQ(size_of(std::get<EncodedImageRef>(png)), QSize(640, 320));
    EXPECT_TRUE(std::holds_alternative<media_states::Preview>(download_preview_state(png)));

    mirvok::testing::TempDir scratch;
    // 75 frames at 25 per second last 3 seconds, hence the "0:03" below.
    const Bytes mp4 = mirvok::testing::make_mp4(scratch.path(), 64, 48, 75, 25);
    const auto video = load_download_preview(mp4);
    ASSERT_TRUE(std::holds_alternative<VideoFramePreview>(video));
    const auto& frame = std::get<VideoFramePreview>(video);
    EXPECT_EQ(frame.duration, "0:03");
    // The frame keeps its 4:3 shape: 64 x 48 times 5 is 320 x 240.
    EXPECT_EQ(size_of(frame.image), QSize(320, 240));
    const MediaState state = download_preview_state(video);
    ASSERT_TRUE(std::holds_alternative<media_states::VideoFrame>(state));
    EXPECT_EQ(std::get<media_states::VideoFrame>(state).duration, "0:03");

    const std::string text = "just some words";
    const auto nothing = load_download_preview(Bytes(text.begin(), text.end()));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(nothing));
    // Unreadable bytes become Unsupported and not Failed, so the key outlives forget_failures and
    // is not fetched again.
    EXPECT_TRUE(std::holds_alternative<media_states::Unsupported>(download_preview_state(nothing)));
}

TEST(LoadReceivedImagePreview, ValidatesOriginalsAndMakesDisplayCopies) {
    mirvok::testing::TempDir scratch;
    const std::string words = "plain text, no picture";
    // The same small picture brought to one byte over 25 MiB, so only its byte size, not its
    // pixels, can rule out a copy.
    const Bytes too_large_to_show =
        mirvok::testing::padded_png(encoded("png", 100, 50), 26'214'401);
    struct Case {
        const char* name;
        Bytes bytes;
        bool validated;
        std::optional<QSize> display;
        // Independent of `validated`: an original can be valid and yet fail to give a copy, or be
        // refused for its size without counting as failed.
        bool failed;
    };
    // 6000 x 4000 is exactly 24,000,000 pixels and passes; one more row does not. The copy's
    // longer side becomes 800, so the height is 4000 x 800 / 6000 = 533. The GIF's frames add up:
    // four make 16,000,000 pixels and pass, the fifth makes 20,000,000 and is refused. A PNG with
    // only a header is still valid, so validation does not depend on decoding its pixels; only the
    // copy fails.
    const std::vector<Case> cases = {
        {"100 x 50 png", encoded("png", 100, 50), true, QSize(800, 400), false},
        {"6000 x 4000 png, 24,000,000 pixels", encoded("png", 6000, 4000), true, QSize(800, 533),
         false},
        {"6000 x 4001 png, 24,006,000 pixels", png_header_only(6000, 4001), false, std::nullopt,
         false},
        {"jpeg", encoded("jpeg", 400, 400), true, QSize(800, 800), false},
        {"still webp", encoded("webp", 200, 100), true, QSize(800, 400), false},
        {"gif 2000 x 2000 with 4 frames", gif_animation(2000, 2000, 4), true, std::nullopt, false},
        {"gif 2000 x 2000 with 5 frames", gif_animation(2000, 2000, 5), false, std::nullopt, false},
        {"png without decodable pixels", png_header_only(60, 40), true, std::nullopt, true},
        {"over 25 MiB stays valid without a copy", too_large_to_show, true, std::nullopt, false},
        {"text", Bytes(words.begin(), words.end()), false, std::nullopt, true},
        {"mp4", mirvok::testing::make_mp4(scratch.path(), 32, 32, 5, 10), false, std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        const ReceivedImagePreview result = load_received_image_preview(c.bytes);
        EXPECT_EQ(result.validated != nullptr, c.validated) << c.name;
        EXPECT_EQ(result.failed, c.failed) << c.name;
        if (c.display) {
            ASSERT_TRUE(result.display) << c.name;
            // The copy is a PNG whatever the original was, JPEG and WebP included.
            EXPECT_EQ(result.display->format(), ImageFormat::Png) << c.name;
            EXPECT_EQ(size_of(result.display), *c.display) << c.name;
        } else {
            EXPECT_FALSE(result.display) << c.name;
        }
        // The check on its own must agree with the one made while building the copy.
        EXPECT_EQ(validate_received_image(c.bytes) != nullptr, c.validated) << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window::test
