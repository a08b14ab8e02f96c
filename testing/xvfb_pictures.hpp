// Pictures of an Xvfb screen compared pixel by pixel: `differing_pixels` counts the pixels of
// `area` (clipped to both pictures) whose colours differ. Rows stored alike are passed over whole,
// so comparing two looks of a screen costs little even in an unoptimised build.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <cstring>

namespace mirvok::testing {

inline int differing_pixels(const QImage& a, const QImage& b, const QRect& area) {
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    if (inside.isEmpty()) {
        return 0;
    }
    // Plain 32-bit words compare as colours (an RGB32 word's top byte is no colour); any other
    // storage goes through the colour of each pixel.
    const bool words = a.format() == b.format() &&
                       (a.format() == QImage::Format_RGB32 || a.format() == QImage::Format_ARGB32);
    const std::uint32_t mask = a.format() == QImage::Format_RGB32 ? 0x00ffffffu : 0xffffffffu;
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        if (!words) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
            }
            continue;
        }
        const auto* row_a =
            reinterpret_cast<const std::uint32_t*>(a.constScanLine(y)) + inside.left();
        const auto* row_b =
            reinterpret_cast<const std::uint32_t*>(b.constScanLine(y)) + inside.left();
        const auto width = static_cast<std::size_t>(inside.width());
        if (std::memcmp(row_a, row_b, width * sizeof(std::uint32_t)) == 0) {
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            n += ((row_a[x] ^ row_b[x]) & mask) != 0 ? 1 : 0;
        }
    }
    return n;
}

}  // namespace mirvok::testing
