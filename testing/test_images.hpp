// Encoded image bytes built by hand for tests of the image limits: a PNG whose header is sound
// and whose image data is not (a size without decodable pixels), and GIFs of any canvas with 1 × 1
// frames (the reader composes each onto the whole canvas), optionally with one frame whose data is
// broken; and a sound PNG of given RGB pixels, for services that serve pictures without an image
// library.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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

// The CRC-32 that PNG chunks carry, over `bytes` from `from` on. A byte at a time through a table
// made at compile time: the service's pictures are megabytes, checked unoptimised under sanitizers.
inline constexpr std::array<std::uint32_t, 256> kPngCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t crc = n;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        table[n] = crc;
    }
    return table;
}();

inline std::uint32_t png_crc(const ImageBytes& bytes, std::size_t from) {
    const std::uint32_t* table = kPngCrcTable.data();
    const std::uint8_t* at = bytes.data() + from;
    const std::uint8_t* end = bytes.data() + bytes.size();
    std::uint32_t crc = 0xffffffffu;
    for (; at < end; ++at) {
        crc = table[(crc ^ *at) & 0xffu] ^ (crc >> 8);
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

// An 8-bit RGB PNG of `rgb` (width × height × 3 bytes, rows top down; at least one row), its
// zlib stream made of stored blocks: sound for every decoder, small enough for puzzle pictures.
// Every part is sized first and copied in whole rows and blocks, never grown a byte at a time.
inline ImageBytes png_rgb(std::uint32_t width, std::uint32_t height, const ImageBytes& rgb) {
    constexpr std::size_t kStoredBlock = 65535;
    const std::size_t row = std::size_t{width} * 3;
    ImageBytes raw(height * (row + 1));
    for (std::size_t y = 0; y < height; ++y) {
        raw[y * (row + 1)] = 0;  // no filter
        std::copy_n(rgb.data() + y * row, row, raw.data() + y * (row + 1) + 1);
    }
    std::uint32_t a = 1, b = 0;
    // Sums of fewer than 5552 bytes cannot overflow before they are reduced.
    for (std::size_t at = 0; at < raw.size(); at += 5552) {
        const std::uint8_t* byte = raw.data() + at;
        const std::uint8_t* end = byte + std::min<std::size_t>(5552, raw.size() - at);
        for (; byte < end; ++byte) {
            a += *byte;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }

    const std::size_t blocks = (raw.size() + kStoredBlock - 1) / kStoredBlock;
    const std::size_t zlib_size = 2 + blocks * 5 + raw.size() + 4;
    ImageBytes png = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A,
                      0,    0,   0,   0x0D, 'I',  'H',  'D',  'R'};
    push_be32(png, width);
    push_be32(png, height);
    png.insert(png.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    push_be32(png, png_crc(png, 12));
    push_be32(png, static_cast<std::uint32_t>(zlib_size));
    const std::size_t data = png.size();
    png.insert(png.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    std::size_t out = png.size();
    png.resize(out + zlib_size - 2);
    for (std::size_t at = 0; at < raw.size(); at += kStoredBlock) {
        const std::size_t size = std::min(kStoredBlock, raw.size() - at);
        std::uint8_t* block = png.data() + out;
        block[0] = at + size == raw.size() ? 1 : 0;
        block[1] = static_cast<std::uint8_t>(size & 0xff);
        block[2] = static_cast<std::uint8_t>(size >> 8);
        block[3] = static_cast<std::uint8_t>(~size & 0xff);
        block[4] = static_cast<std::uint8_t>((~size >> 8) & 0xff);
        std::copy_n(raw.data() + at, size, block + 5);
        out += 5 + size;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int i = 0; i < 4; ++i) {
        png[out + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(adler >> (24 - 8 * i));
    }
    push_be32(png, png_crc(png, data));
    png.insert(png.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return png;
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

// The GIF grown to exactly `total` bytes (at least 4 more than it has) by a comment extension
// before its trailer, which every decoder skips.
inline ImageBytes padded_gif(ImageBytes gif, std::size_t total) {
    std::size_t fill = total - gif.size() - 3;  // the introducer, the label, the terminator
    ImageBytes comment = {0x21, 0xFE};
    while (fill > 0) {
        // Sub-blocks cost their length plus one; never leave a single byte over.
        std::size_t block = std::min<std::size_t>(256, fill);
        if (fill - block == 1) {
            block -= 1;
        }
        comment.push_back(static_cast<std::uint8_t>(block - 1));
        comment.insert(comment.end(), block - 1, 'c');
        fill -= block;
    }
    comment.push_back(0);
    gif.insert(gif.end() - 1, comment.begin(), comment.end());
    return gif;
}

// The PNG grown to exactly `total` bytes (at least 12 more than it has) by a private ancillary
// chunk before its end chunk, which every decoder skips.
inline ImageBytes padded_png(ImageBytes png, std::size_t total) {
    const std::size_t data = total - png.size() - 12;
    ImageBytes chunk;
    push_be32(chunk, static_cast<std::uint32_t>(data));
    chunk.insert(chunk.end(), {'p', 'r', 'V', 't'});
    chunk.insert(chunk.end(), data, 0);
    push_be32(chunk, png_crc(chunk, 4));
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

}  // namespace mirvok::testing
