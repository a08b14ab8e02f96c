/*
 * Turns a picture file into PNG bytes through a chain of checks, each of which ends the import
 * with its own text. Later steps can therefore rely on a known format, a non-empty size and a
 * decoded picture. Format and size are asked for before read(), so the pixel limit applies before
 * the picture is decoded.
 */
#include "mirvok-window/chat_background/background_import.hpp"

#include <algorithm>
#include <cmath>

#include "mirvok-core/media/image_encode.hpp"
#include "mirvok-core/media/image_header.hpp"
#include "mirvok-window/chat_background/display_settings.hpp"
#include "mirvok-window/image_decoding.hpp"

namespace mirvok::window {

namespace {

std::string text(std::string_view t) {
    return std::string(t);
}

}  // namespace

QSize fitted_background_size(QSize source) {
    return fitted_into_square(source, kMaxBackgroundSide);
}

expected<QByteArray, std::string> import_chat_background_image(const std::filesystem::path& path) {
    auto bytes = read_background_file(path);
    if (!bytes) {
        return unexpected(std::move(bytes.error()));
    }
    core::media::ContentReader source(*bytes);
    QImageReader& reader = source.reader();
    if (reader.format().isEmpty()) {
        // The bytes are in memory: the guess can only fail on their content.
        return unexpected(reader.error() == QImageReader::DeviceError
                              ? text(kBackgroundUnreadableText)
                              : text(kBackgroundUnknownFormatText));
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return unexpected(text(kBackgroundNoSizeText));
    }
    // Widened before multiplying, since 50,000 × 50,000 would overflow an int. The limit itself
    // passes: 6,000 × 4,000 is exactly 24,000,000.
    if (static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) >
        kMaxBackgroundSourcePixels) {
        return unexpected(text(kBackgroundTooManyPixelsText));
    }
    QImage picture = reader.read();
    // A readable header does not prove the pixel data is intact, so decoding can still fail here.
    if (picture.isNull()) {
        return unexpected(text(kBackgroundUndecodableText));
    }
    // Eight bits per channel: a 16-bit source at 1,600² could outgrow what a record may hold.
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The target size already has the picture's ratio, up to rounding, so the scaling can ignore
    // it and hit that size exactly.
    const QImage scaled = picture.scaled(fitted_background_size(picture.size()),
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto png = core::media::encode_image(scaled, "png");
    if (!png || png->isEmpty()) {
        return unexpected(text(kBackgroundNotSavedText));
    }
    return std::move(*png);
}

}  // namespace mirvok::window
