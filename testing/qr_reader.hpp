// Reads QR codes back from pictures with zbar, so tests can check that a drawn or photographed
// code carries the text it should: the text of the first QR code found, none when there is none.
// The picture is read in 8-bit grey; any size or scaling zbar copes with is fine.
#pragma once

#include <QImage>

#include <optional>
#include <string>

namespace mirvok::testing {

std::optional<std::string> read_qr_text(const QImage& picture);

}  // namespace mirvok::testing
