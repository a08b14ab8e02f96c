// One picture encoded in memory with Qt's image writer: `format` names the writer ("png",
// "jpeg"), `quality` is the writer's quality (for PNG it picks the deflate level; -1 leaves the
// writer's default). Fails with the writer's own error text. Any thread.
#pragma once

#include <QByteArray>
#include <QImage>

#include <string>

#include "std_compat/expected.hpp"

namespace mirvok::core::media {

expected<QByteArray, std::string> encode_image(const QImage& image, const char* format,
                                               int quality = -1);

}  // namespace mirvok::core::media
