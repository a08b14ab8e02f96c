/*
 * Turns a picture file into the two images the avatar crop needs, through a chain of checks that
 * stops at the first failure and returns its text. The tests on byte count, format and header size
 * come before the decode, so an oversized picture is refused before its pixels take memory. The
 * decoded picture is then scaled, encoded to PNG and decoded again for display.
 */
#include "mirvok-window/avatar/avatar_upload.hpp"

#include <algorithm>
#include <cmath>

#include "mirvok-core/media/file_read.hpp"
#include "mirvok-core/media/image_encode.hpp"
#include "mirvok-core/media/image_header.hpp"
#include "mirvok-window/image_decoding.hpp"

namespace mirvok::window {

namespace {

std::string text(std::string_view t) {
    return std::string(t);
}

}  // namespace

expected<QByteArray, std::string> encode_png_bytes(const QImage& picture) {
    auto png = core::media::encode_image(picture, "png");
    if (!png || png->isEmpty()) {
        return unexpected(text(kAvatarEncodeFailedText));
    }
    return std::move(*png);
}

expected<LoadedAvatarImage, std::string> load_avatar_image(const std::filesystem::path& path) {
    using core::media::FileReadStep;
    // One byte past the limit is asked for, so that a file of exactly 20,971,520 bytes can be told
    // from a longer one.
    auto bytes = core::media::read_regular_file(path, kMaxAvatarFileBytes + 1);
    if (!bytes) {
        switch (bytes.error().step) {
            case FileReadStep::Open:
            case FileReadStep::NotRegular:
                return unexpected(text(kAvatarOpenFailedText));
            case FileReadStep::Metadata:
                return unexpected(text(kAvatarMetadataFailedText));
            case FileReadStep::Read:
                return unexpected(text(kAvatarFormatUnreadableText));
        }
    }
    if (bytes->size() > kMaxAvatarFileBytes) {
        return unexpected(text(kAvatarTooLargeText));
    }
    core::media::ContentReader source(*bytes);
    QImageReader& reader = source.reader();
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg") {
        return unexpected(text(kAvatarWrongFormatText));
    }
    const QSize size = reader.size();
    // The sides are widened to 64 bits before they are multiplied. At 4 bytes a pixel, 8192 × 6144
    // gives exactly 201,326,592 and passes here, then fails the pixel limit below with that
    // limit's text; 8192 × 8192 is refused here.
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxAvatarSourceSide ||
        size.height() > kMaxAvatarSourceSide ||
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) * 4 >
            kMaxAvatarDecoderBytes) {
        return unexpected(text(kAvatarDecoderRefusedText));
    }
    if (static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) >
        kMaxAvatarSourcePixels) {
        return unexpected(text(kAvatarTooManyPixelsText));
    }
    // The EXIF orientation is applied as the pixels are read.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull()) {
        return unexpected(text(kAvatarUndecodableText));
    }
    // The size comes from the decoded picture, because a quarter turn by EXIF swaps the header's
    // width and height.
    picture = picture.scaled(fitted_into_square(picture.size(), kAvatarWorkingSide),
                             Qt::IgnoreAspectRatio, Qt::FastTransformation);
    auto png = encode_png_bytes(picture);
    if (!png) {
        return unexpected(std::move(png.error()));
    }
    QImage display = QImage::fromData(*png, "png");
    if (display.isNull()) {
        return unexpected(text(kAvatarEncodeFailedText));
    }
    return LoadedAvatarImage{std::move(picture), std::move(display)};
}

}  // namespace mirvok::window
