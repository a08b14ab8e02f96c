// The two small rules the media cards, the pending attachment and the media cache share: the
// drawn size of an image card, fitted to a 376 × 400 box (4 × 3 when the size cannot be read,
// small images enlarged), and the media key of the smaller picture that stands for a message's
// image or video. Any thread.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "mirvok/chat_message.hpp"

namespace mirvok::window {

struct CardSize {
    float width = 0;
    float height = 0;
    bool operator==(const CardSize&) const = default;
};

CardSize card_image_size(std::span<const std::uint8_t> bytes);
// A `width` × `height` picture fitted into the 376 × 400 box, enlarged or reduced; a picture
// without a positive size counts as 4 × 3.
CardSize fit_card_size(float width, float height);

// A video's picture named by its detail; none for an animated image or a GIF or WebP key; else
// the detail's picture, or for a PNG, JPEG or BMP key not yet a preview the key + "_t640.jpg".
std::optional<std::string> message_preview_key(const ChatMessage& message);
// The picture reference a detail carries, when its kind carries one.
std::optional<std::string> detail_preview_reference(const MessageDetail& detail);

}  // namespace mirvok::window
