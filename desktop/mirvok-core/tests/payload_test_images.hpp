// Small images and data URLs for the payload tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvok::core::payload::test_images {

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// The signature and IHDR chunk header of a PNG of the given size, then a few more bytes.
inline std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                   0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',  'R'};
    for (const std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            b.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    b.insert(b.end(), {8, 6, 0, 0, 0});
    return b;
}

inline std::vector<std::uint8_t> jpeg() {
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0xFF, 0xD9};
}

inline std::string png_url(std::uint32_t w, std::uint32_t h) {
    return "data:image/png;base64," + base64(png(w, h));
}
inline std::string jpeg_url() {
    return "data:image/jpeg;base64," + base64(jpeg());
}

}  // namespace mirvok::core::payload::test_images
