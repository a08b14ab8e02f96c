// Whether bytes begin with the signature of an image format the program's image readers decode:
// PNG, JPEG, GIF, WebP, BMP, ICO or TIFF. Only the leading bytes are looked at; nothing is
// decoded.
#pragma once

#include <cstdint>
#include <span>

namespace mirvok::core::cache {

bool has_image_signature(std::span<const std::uint8_t> bytes);

}  // namespace mirvok::core::cache
