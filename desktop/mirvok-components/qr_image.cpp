#include "mirvok-components/qr_image.hpp"

#include <qrencode.h>

#include <memory>
#include <string>

namespace mirvok::components {

std::optional<QImage> qr_image(std::string_view text, int module) {
    if (text.empty() || module < 1) {
        return std::nullopt;
    }
    // The encoder wants a terminated string; text with a NUL inside is cut there by it, so such
    // text is refused rather than drawn short.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string copy(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(copy.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) {
        return std::nullopt;
    }
    constexpr int kQuiet = 4;
    const int width = code->width;
    const int side = (width + 2 * kQuiet) * module;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((code->data[y * width + x] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < module; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * module + dy);
                for (int dx = 0; dx < module; ++dx) {
                    line[(x + kQuiet) * module + dx] = 0;
                }
            }
        }
    }
    return image;
}

}  // namespace mirvok::components
