// Card sizes fitted to the 376 × 400 box, and the preview key that stands for a message's image
// or video.
#include "mirvok-window/media/card_sizing.hpp"

#include <gtest/gtest.h>

#include "media_messages.hpp"
#include "testing/encoded_images.hpp"
#include "testing/test_images.hpp"

namespace mirvok::window::test {
namespace {

using mirvok::testing::ImageBytes;

// Encodes a real one-colour PNG of the given size and copies it from Qt's byte array into the byte
// container that the sizing function takes.
ImageBytes png(int width, int height) {
    const QByteArray out =
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, Qt::blue), "png");
    return ImageBytes(out.begin(), out.end());
}

TEST(CardImageSize, FitsTheBoxEnlargingSmallImages) {
    // The scale is the smaller of 376 / width and 400 / height, and may exceed 1. 100 × 100:
    // min(3.76, 4) gives 376 × 376; 1000 × 4000: min(0.376, 0.1) gives 100 × 400. The header-only
    // PNG shows that the dimensions suffice without pixel data. Bytes that are no image, and no
    // bytes at all, fall back to 376 × 282.
    const std::vector<std::pair<ImageBytes, CardSize>> cases = {
        {png(100, 100), {376, 376}},
        {png(1000, 4000), {100, 400}},
        {png(752, 100), {376, 50}},
        {mirvok::testing::png_header_only(6000, 4000), {376, 376.0F * 4000 / 6000}},
        {ImageBytes{'n', 'o', 't'}, {376, 282}},
        {ImageBytes{}, {376, 282}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CardSize size = card_image_size(cases[i].first);
        EXPECT_FLOAT_EQ(size.width, cases[i].second.width) << i;
        EXPECT_FLOAT_EQ(size.height, cases[i].second.height) << i;
    }
}

TEST(MessagePreviewKey, DerivesDetailOrSuffixedKeys) {
    auto card = std::make_shared<BotImageCard>();
    card->thumbnail_path = "card_thumb.jpg";
    struct Case {
        const char* name;
        ChatMessage message;
        std::optional<std::string> key;
    };
    // A thumbnail named in the detail wins over a derived key: x.png gives t.jpg, not
    // x.png_t640.jpg. Derived keys append the suffix to the whole name, extension and its case
    // included. The webp row has a thumbnail and still gives no key, whereas the bot card's
    // thumbnail is used although its attachment is a .dat. A video takes its cover or nothing;
    // even the name v.jpg derives no key.
    const std::vector<Case> cases = {
        {"png", media_of(2, "a/b.png"), "a/b.png_t640.jpg"},
        {"upper-case PNG", media_of(2, "a/b.PNG"), "a/b.PNG_t640.jpg"},
        {"jpeg", media_of(2, "x.jpeg"), "x.jpeg_t640.jpg"},
        {"bmp", media_of(2, "x.bmp"), "x.bmp_t640.jpg"},
        {"already a 320 preview", media_of(2, "x_t320.jpg"), std::nullopt},
        {"already a 640 preview", media_of(2, "x_t640.jpg"), std::nullopt},
        {"no extension", media_of(2, "plain"), std::nullopt},
        {"tiff", media_of(2, "x.tiff"), std::nullopt},
        {"gif", media_of(2, "x.gif"), std::nullopt},
        {"webp with a thumbnail", media_of(2, "x.webp", thumbnail_detail("t.jpg")), std::nullopt},
        {"detail thumbnail", media_of(2, "x.png", thumbnail_detail("t.jpg")), "t.jpg"},
        {"bot card thumbnail",
         media_of(2, "x.dat", MessageDetail{MessageDetail::BotImageCard{card}}), "card_thumb.jpg"},
        {"image preview without path",
         media_of(2, "x.png", MessageDetail{MessageDetail::ImagePreview{}}), "x.png_t640.jpg"},
        {"animated image", media_of(3, "x.png", thumbnail_detail("t.jpg")), std::nullopt},
        {"no attachment", media_of(2, std::nullopt, thumbnail_detail("t.jpg")), std::nullopt},
        {"video with cover", media_of(5, "v.mp4", cover_detail("c.jpg")), "c.jpg"},
        {"video without cover", media_of(5, "v.jpg", cover_detail(std::nullopt)), std::nullopt},
        {"video without detail", media_of(5, "v.jpg"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The optionals are compared whole, so a missing key and an empty string would count as
        // different.
        EXPECT_EQ(message_preview_key(c.message), c.key) << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window::test
