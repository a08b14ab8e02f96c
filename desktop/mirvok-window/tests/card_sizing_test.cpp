// Card sizes fitted to the 376 × 400 box, and the preview key that stands for a message's image
// or video.
#include "mirvok-window/media/card_sizing.hpp"

#include <gtest/gtest.h>

#include "testing/encoded_images.hpp"
#include "testing/test_images.hpp"

namespace mirvok::window::test {
namespace {

using mirvok::testing::ImageBytes;

ImageBytes png(int width, int height) {
    const QByteArray out =
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, Qt::blue), "png");
    return ImageBytes(out.begin(), out.end());
}

TEST(CardImageSize, FitsTheBoxEnlargingSmallImages) {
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

ChatMessage message(std::uint16_t type, std::optional<std::string> key,
                    std::optional<MessageDetail> detail = std::nullopt) {
    ChatMessage m;
    m.content_type = type;
    m.attachment = std::move(key);
    m.detail = std::move(detail);
    return m;
}

MessageDetail thumbnail(std::string path) {
    return MessageDetail{MessageDetail::ImageThumbnail{std::move(path)}};
}

MessageDetail cover(std::optional<std::string> path) {
    return MessageDetail{MessageDetail::VideoPreview{std::move(path), {}}};
}

TEST(MessagePreviewKey, DerivesDetailOrSuffixedKeys) {
    auto card = std::make_shared<BotImageCard>();
    card->thumbnail_path = "card_thumb.jpg";
    struct Case {
        const char* name;
        ChatMessage message;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases = {
        {"png", message(2, "a/b.png"), "a/b.png_t640.jpg"},
        {"upper-case PNG", message(2, "a/b.PNG"), "a/b.PNG_t640.jpg"},
        {"jpeg", message(2, "x.jpeg"), "x.jpeg_t640.jpg"},
        {"bmp", message(2, "x.bmp"), "x.bmp_t640.jpg"},
        {"already a 320 preview", message(2, "x_t320.jpg"), std::nullopt},
        {"already a 640 preview", message(2, "x_t640.jpg"), std::nullopt},
        {"no extension", message(2, "plain"), std::nullopt},
        {"tiff", message(2, "x.tiff"), std::nullopt},
        {"gif", message(2, "x.gif"), std::nullopt},
        {"webp with a thumbnail", message(2, "x.webp", thumbnail("t.jpg")), std::nullopt},
        {"detail thumbnail", message(2, "x.png", thumbnail("t.jpg")), "t.jpg"},
        {"bot card thumbnail",
         message(2, "x.dat", MessageDetail{MessageDetail::BotImageCard{card}}), "card_thumb.jpg"},
        {"image preview without path",
         message(2, "x.png", MessageDetail{MessageDetail::ImagePreview{}}), "x.png_t640.jpg"},
        {"animated image", message(3, "x.png", thumbnail("t.jpg")), std::nullopt},
        {"no attachment", message(2, std::nullopt, thumbnail("t.jpg")), std::nullopt},
        {"video with cover", message(5, "v.mp4", cover("c.jpg")), "c.jpg"},
        {"video without cover", message(5, "v.jpg", cover(std::nullopt)), std::nullopt},
        {"video without detail", message(5, "v.jpg"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_preview_key(c.message), c.key) << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window::test
