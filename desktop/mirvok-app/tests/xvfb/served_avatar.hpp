// The flat colour the development service paints an account's or a group's avatar in until one
// is uploaded, for a version of it, and a count of the pixels near it in a picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <string>

#include "testing/dev_service/dev_world.hpp"

namespace mirvok::app::test {

inline QRgb served_colour(const std::string& id, int version = 1) {
    const std::string digest =
        mirvok::dev::sha256_hex(version == 1 ? id : id + "#" + std::to_string(version));
    const auto shade = [&](int c) {
        return 96 + std::stoi(digest.substr(2 * c, 2), nullptr, 16) / 2;
    };
    return qRgb(shade(0), shade(1), shade(2));
}

// Pixels of `area` in `image` within 3 of `colour` in each channel.
inline int pixels_near(const QImage& image, const QRect& area, QRgb colour) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += std::abs(qRed(p) - qRed(colour)) <= 3 &&
                     std::abs(qGreen(p) - qGreen(colour)) <= 3 &&
                     std::abs(qBlue(p) - qBlue(colour)) <= 3;
        }
    }
    return count;
}

}  // namespace mirvok::app::test
