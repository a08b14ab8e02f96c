// What an image's header says before any pixel is decoded: its format, recognised from the
// content alone (never from a name), and its stored size.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "mirvok/expected.hpp"

namespace mirvok::core::media {

struct ImageHeader {
    std::string format;  // Qt's lower-case name: "png", "jpeg", "gif", "webp", ...
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The reader's own text when the format is unknown or the size cannot be read.
expected<ImageHeader, std::string> read_image_header(std::span<const std::uint8_t> bytes);

}  // namespace mirvok::core::media
