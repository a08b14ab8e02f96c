/*
 * Compares the leading bytes with a table of fixed signatures, then tests the one format whose
 * mark comes in two pieces.
 */
#include "mirvok-core/cache/image_signature.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace mirvok::core::cache {

namespace {

// The size test comes first, so input shorter than offset plus signature gives false and is not
// read past its end.
bool has_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() &&
           std::equal(magic.begin(), magic.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

}  // namespace

bool has_image_signature(std::span<const std::uint8_t> bytes) {
    using namespace std::string_view_literals;
    // The sv suffix keeps zero bytes: as a plain C string the ICO signature would have length 0
    // and match any input.
    for (std::string_view magic : {"\x89PNG\r\n\x1a\n"sv,  // PNG
                                   "\xff\xd8\xff"sv,       // JPEG
                                   "GIF87a"sv, "GIF89a"sv,
                                   "BM"sv,                       // BMP
                                   "\x00\x00\x01\x00"sv,         // ICO
                                   "II*\x00"sv, "MM\x00*"sv}) {  // TIFF, both byte orders
        if (has_at(bytes, 0, magic)) {
            return true;
        }
    }
    // Bytes 4 to 7 hold a size that varies from file to file, so they are skipped.
    return has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "WEBP");
}

}  // namespace mirvok::core::cache
