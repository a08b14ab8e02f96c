// A QR code drawn from text: black modules on white, `module` pixels each, with the four-module
// quiet zone around them. Empty when the text cannot be encoded (empty or too long for any
// version of the code).
#pragma once

#include <QImage>

#include <optional>
#include <string_view>

namespace mirvok::components {

std::optional<QImage> qr_image(std::string_view text, int module = 4);

}  // namespace mirvok::components
