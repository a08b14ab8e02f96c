// Messages and details the media tests build: a message of a content type with an attachment key
// and a detail, the picture-carrying details, and a stand-in picture.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mirvok-window/image_decoding.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window::test {

inline ChatMessage media_of(std::uint16_t type, std::optional<std::string> key,
                            std::optional<MessageDetail> detail = std::nullopt) {
    ChatMessage m;
    m.content_type = type;
    m.attachment = std::move(key);
    m.detail = std::move(detail);
    return m;
}

inline MessageDetail thumbnail_detail(std::string path) {
    return MessageDetail{MessageDetail::ImageThumbnail{std::move(path)}};
}

inline MessageDetail cover_detail(std::optional<std::string> path) {
    return MessageDetail{MessageDetail::VideoPreview{std::move(path), {}}};
}

// A picture's bytes the cache holds without decoding them.
inline EncodedImageRef some_image() {
    return std::make_shared<const EncodedImage>(ImageFormat::Png, QByteArray("x"));
}

}  // namespace mirvok::window::test
