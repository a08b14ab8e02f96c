/*
 * Works out how large an image card is drawn and which smaller picture stands for a message. Sizes
 * go through `fit_card_size`, also when the image header cannot be read. Preview keys come from
 * the message's detail where it names a picture, and otherwise may be derived from the attachment
 * key by its extension.
 */
#include "mirvok-window/media/card_sizing.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "mirvok-core/media/image_header.hpp"

namespace mirvok::window {
namespace {

constexpr float kCardWidth = 376;
constexpr float kCardHeight = 400;

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    // The lambda takes `unsigned char` because `tolower` is undefined for negative values, which
    // bytes above 127 can be as plain `char`.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// None without a dot, but an empty string for a key that ends in one.
std::optional<std::string> extension_of(std::string_view key) {
    const std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    return lower_ascii(key.substr(dot + 1));
}

}  // namespace

CardSize card_image_size(std::span<const std::uint8_t> bytes) {
    const auto header = core::media::read_image_header(bytes);
    return header ? fit_card_size(static_cast<float>(header->width),
                                  static_cast<float>(header->height))
                  : fit_card_size(0, 0);
}

CardSize fit_card_size(float w, float h) {
    // Written as negated comparisons so that NaN also falls back to 4 × 3, which comes out as 376
    // × 282.
    if (!(w > 0) || !(h > 0)) {
        w = 4;
        h = 3;
    }
    // The tighter side decides: 1000 × 500 gives min(0.376, 0.8) and a 376 × 188 card; 100 × 200
    // gives min(3.76, 2) and is enlarged to 200 × 400.
    float scale = std::min(kCardWidth / w, kCardHeight / h);
    if (std::isnan(scale)) {
        scale = kCardWidth / w;
    }
    return CardSize{w * scale, h * scale};
}

std::optional<std::string> detail_preview_reference(const MessageDetail& detail) {
    using D = MessageDetail;
    if (const auto* card = std::get_if<D::BotImageCard>(&detail.value)) {
        return card->card ? card->card->thumbnail_path : std::nullopt;
    }
    if (const auto* photo = std::get_if<D::BotPhoto>(&detail.value)) {
        return photo->thumbnail_path;
    }
    if (const auto* thumbnail = std::get_if<D::ImageThumbnail>(&detail.value)) {
        return thumbnail->path;
    }
    if (const auto* preview = std::get_if<D::ImagePreview>(&detail.value)) {
        return preview->path;
    }
    if (const auto* video = std::get_if<D::VideoPreview>(&detail.value)) {
        return video->cover;
    }
    return std::nullopt;
}

std::optional<std::string> message_preview_key(const ChatMessage& message) {
    const auto of_detail = [&]() -> std::optional<std::string> {
        return message.detail ? detail_preview_reference(*message.detail) : std::nullopt;
    };
    // Here the detail alone decides; the attachment key is not consulted even when the detail
    // names no picture.
    if (message.content_type == 5) {
        return of_detail();
    }
    if (message.content_type == 3 || !message.attachment) {
        return std::nullopt;
    }
    const std::string& key = *message.attachment;
    const std::optional<std::string> extension = extension_of(key);
    // Tested before the detail, so a GIF or WebP key answers none even if its detail carries a
    // thumbnail. A key without an extension equals neither and goes on.
    if (extension == "webp" || extension == "gif") {
        return std::nullopt;
    }
    if (auto reference = of_detail()) {
        return reference;
    }
    // The suffix tests keep a preview key from getting a second suffix; they are case-sensitive,
    // unlike the extension test.
    if (extension && !ends_with(key, "_t640.jpg") && !ends_with(key, "_t320.jpg") &&
        (*extension == "png" || *extension == "jpg" || *extension == "jpeg" ||
         *extension == "bmp")) {
        // Appended to the whole key, extension included: "a.png" becomes "a.png_t640.jpg".
        return key + "_t640.jpg";
    }
    return std::nullopt;
}

}  // namespace mirvok::window
