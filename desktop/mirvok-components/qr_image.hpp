// A QR code drawn from text (error-correction level M, the smallest version that holds it):
// black modules on white in 8-bit grey, `module` pixels each, with the four-module quiet zone
// around them. Empty when the text cannot be encoded (empty, holding a NUL or too long for any
// version of the code).
//
// `qr_image_fitted` takes the module side from the code's own width: with n modules per side,
// m = n + 8 with the quiet zone, each module is ceil(side / m) pixels, so the picture is the
// smallest whole-module one at least `side` pixels square.
#pragma once

#include <QImage>

#include <optional>
#include <string_view>

namespace mirvok::components {

std::optional<QImage> qr_image(std::string_view text, int module = 4);
std::optional<QImage> qr_image_fitted(std::string_view text, int side);

// ceil(side / (modules + 8)), at least 1.
int qr_module_side(int modules, int side);

}  // namespace mirvok::components
