// The inline thumbnail of an image attachment: a JPEG of at most 48 × 48 pixels as a data URL of
// at most 8192 characters, or nothing. Every failure (size, format, decoding, transparency,
// encoding, length) is nothing; the caller then sends the service's thumbnail or none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirvok::core::media {

inline constexpr std::uint64_t kThumbnailPixelLimit = 32'000'000;
inline constexpr std::uint32_t kThumbnailSide = 48;
inline constexpr int kThumbnailJpegQuality = 55;
inline constexpr std::size_t kThumbnailTextLimit = 8192;
inline constexpr std::uint8_t kThumbnailBackground[3] = {232, 239, 248};

struct ScaledSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ScaledSize&) const = default;
};

// The image fitted inside the box with its aspect ratio kept, each side rounded and at least 1.
ScaledSize fit_inside(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                      std::uint32_t box_height);

// RGB of `rgba` (width × height pixels) over the thumbnail background:
// (c × a + b × (255 − a) + 127) / 255 per channel.
std::vector<std::uint8_t> flatten_rgba_on_background(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> rgba);

// `width` and `height` are the sizes already read from the image's header.
std::optional<std::string> make_inline_thumbnail(std::span<const std::uint8_t> bytes,
                                                 std::uint32_t width, std::uint32_t height);

}  // namespace mirvok::core::media
