// Encoded image bytes built by hand for tests of the image limits: a PNG whose header is sound
// and whose image data is not (a size without decodable pixels), and GIFs of any canvas with 1 × 1
// frames (the reader composes each onto the whole canvas), optionally with one frame whose data is
// broken.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace mirvok::testing {

using ImageBytes = std::vector<std::uint8_t>;

inline void push_be32(ImageBytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// The CRC-32 that PNG chunks carry, over `bytes` from `from` on.
inline std::uint32_t png_crc(const ImageBytes& bytes, std::size_t from) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xffffffffu;
}

inline ImageBytes png_header_only(std::uint32_t width, std::uint32_t height) {
    ImageBytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    push_be32(b, width);
    push_be32(b, height);
    b.insert(b.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    push_be32(b, png_crc(b, 12));
    // Image data that is no zlib stream, so no pixel of it could be decoded.
    const std::size_t data = b.size() + 4;
    b.insert(b.end(), {0, 0, 0, 4, 'I', 'D', 'A', 'T', 0xde, 0xad, 0xbe, 0xef});
    push_be32(b, png_crc(b, data));
    b.insert(b.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return b;
}

// `broken_frame`: that frame's LZW code size is out of range, so it cannot be decoded.
inline ImageBytes gif_animation(std::uint16_t width, std::uint16_t height, std::size_t frames,
                                std::optional<std::size_t> broken_frame = std::nullopt) {
    auto le16 = [](ImageBytes& b, std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v & 0xff));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    ImageBytes b = {'G', 'I', 'F', '8', '9', 'a'};
    le16(b, width);
    le16(b, height);
    b.insert(b.end(), {0x80, 0, 0, 0xff, 0, 0, 0, 0, 0xff});  // two colours: red, blue
    for (std::size_t i = 0; i < frames; ++i) {
        b.insert(b.end(), {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00});  // 100 ms
        b.push_back(0x2C);
        le16(b, 0);
        le16(b, 0);
        le16(b, 1);
        le16(b, 1);
        b.push_back(0);
        const std::uint8_t code_size = broken_frame == i ? 0x0F : 0x02;
        b.insert(b.end(), {code_size, 0x02, 0x44, 0x01, 0x00});
    }
    b.push_back(0x3B);
    return b;
}

}  // namespace mirvok::testing
