/*
 * Turns the picture into tightly packed 8-bit grey rows, lets zbar scan them for QR codes alone
 * and returns the first code's text. A null picture, a failed scan and a scan without a result all
 * give nullopt.
 */
#include "testing/qr_reader.hpp"

#include <zbar.h>

#include <cstring>
#include <memory>
#include <vector>

namespace mirvok::testing {

std::optional<std::string> read_qr_text(const QImage& picture) {
    // zbar's C interface lives in its namespace when included from C++.
    using namespace zbar;
    if (picture.isNull()) {
        return std::nullopt;
    }
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const auto width = static_cast<unsigned>(grey.width());
    const auto height = static_cast<unsigned>(grey.height());
    // zbar wants rows without padding.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
    // QImage aligns each row to 4 bytes, so a picture 5 pixels wide has rows of 8 bytes; one copy
    // of the whole block would slant the image.
    for (unsigned y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width,
                    grey.constScanLine(static_cast<int>(y)), width);
    }
    std::unique_ptr<zbar_image_scanner_t, decltype(&zbar_image_scanner_destroy)> scanner(
        zbar_image_scanner_create(), &zbar_image_scanner_destroy);
    // ZBAR_NONE addresses all code types, so this must come before QR is switched on.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)> image(zbar_image_create(),
                                                                       &zbar_image_destroy);
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), width, height);
    // Without a cleanup handler zbar does not free the pixels; the vector owns them and, declared
    // earlier, outlives the image.
    zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
    if (zbar_scan_image(scanner.get(), image.get()) <= 0) {
        return std::nullopt;
    }
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get()); symbol != nullptr;
         symbol = zbar_symbol_next(symbol)) {
        if (zbar_symbol_get_type(symbol) == ZBAR_QRCODE) {
            return std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
        }
    }
    return std::nullopt;
}

}  // namespace mirvok::testing
