/*
 * Encodes text with libqrencode and writes the modules pixel by pixel into a grey image. Both
 * image functions encode first and differ in the module size: one is given it, the other derives
 * it from the code's width.
 */
#include "mirvok-components/qr_image.hpp"

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace mirvok::components {

namespace {

constexpr int kQuiet = 4;

using Code = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

Code encode(std::string_view text) {
    // The encoder wants a terminated string; text with a NUL inside is cut there by it, so such
    // text is refused rather than drawn short.
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        return Code(nullptr, &QRcode_free);
    }
    const std::string copy(text);
    // Version 0 lets the library pick the size. It returns null on failure, which the callers test
    // before they draw.
    return Code(QRcode_encodeString8bit(copy.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
}

QImage draw(const QRcode& code, int module) {
    const int width = code.width;
    const int side = (width + 2 * kQuiet) * module;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only the lowest bit holds the module's colour; the higher bits carry other
            // information about it.
            if ((code.data[y * width + x] & 1) == 0) {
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

}  // namespace

std::optional<QImage> qr_image(std::string_view text, int module) {
    if (module < 1) {
        return std::nullopt;
    }
    const Code code = encode(text);
    if (!code) {
        return std::nullopt;
    }
    return draw(*code, module);
}

std::optional<QImage> qr_image_fitted(std::string_view text, int side) {
    const Code code = encode(text);
    if (!code) {
        return std::nullopt;
    }
    return draw(*code, qr_module_side(code->width, side));
}

int qr_module_side(int modules, int side) {
    const int m = modules + 2 * kQuiet;
    // For 21 modules and side 200, m = 29 and (200 + 28) / 29 = 7, a picture of 203 pixels.
    return std::max(1, (side + m - 1) / m);
}

}  // namespace mirvok::components
