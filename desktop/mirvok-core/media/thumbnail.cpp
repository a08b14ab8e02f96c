/*
 * Turns image bytes into a small JPEG data URL through a chain of steps that each may give up with
 * nothing. Cheap checks on the sizes come first, then decoding, shrinking, removal of alpha,
 * encoding and a final length check. The helpers for fitting and flattening hold the arithmetic
 * and keep no state.
 */
#include "mirvok-core/media/thumbnail.hpp"

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "mirvok-core/media/image_encode.hpp"
#include "mirvok-core/media/image_header.hpp"
#include "mirvok-core/media/image_limits.hpp"

namespace mirvok::core::media {
namespace {

// The floor of 1 keeps very flat images valid: 1000 × 3 in a box of 48 has factor 0.048, and 3 ×
// 0.048 would round to 0.
std::uint32_t scaled_side(std::uint32_t side, double factor) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(side * factor)));
}

}  // namespace

ScaledSize fit_inside(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                      std::uint32_t box_height) {
    // The smaller ratio wins, so both sides fit: 1920 × 1080 in 48 × 48 gives min(0.025, 0.044)
    // and so 48 × 27. Sides must not be zero. A box larger than the image enlarges it.
    const double factor =
        std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
    return {scaled_side(width, factor), scaled_side(height, factor)};
}

std::vector<std::uint8_t> flatten_rgba_on_background(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> rgba) {
    const std::size_t pixels = std::size_t{width} * height;
    std::vector<std::uint8_t> rgb(pixels * 3);
    // The second condition stops at the last complete pixel of a short input; the pixels after it
    // stay black.
    for (std::size_t i = 0; i < pixels && i * 4 + 3 < rgba.size(); ++i) {
        const unsigned a = rgba[i * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding 127 rounds to nearest: c = 0, a = 128 over 232 gives (0 + 29464 + 127) / 255
            // = 116, where plain division would give 115.
            rgb[i * 3 + c] = static_cast<std::uint8_t>(
                (rgba[i * 4 + c] * a + kThumbnailBackground[c] * (255 - a) + 127) / 255);
        }
    }
    return rgb;
}

std::optional<std::string> make_inline_thumbnail(std::span<const std::uint8_t> bytes,
                                                 std::uint32_t width, std::uint32_t height) {
    if (std::uint64_t{width} * height > kThumbnailPixelLimit) {
        return std::nullopt;
    }
    ContentReader source(bytes);
    QImageReader& reader = source.reader();
    const QByteArray format = reader.format();
    const QSize stored = reader.size();
    // This check uses the size read from the bytes here, not the one the caller passed in.
    if (format.isEmpty() || !stored.isValid() ||
        !fits_allocation(stored.width(), stored.height(), kThumbnailAllocationLimit)) {
        return std::nullopt;
    }
    const bool animated_kind = format == "gif" || format == "webp";
    // A still that already fits in 48 × 48 gets no thumbnail, while GIF and WebP get one at any
    // size.
    if (std::max(width, height) <= kThumbnailSide && !animated_kind) {
        return std::nullopt;
    }
    // Applying the stored orientation can swap the sides, so w and h are taken from the decoded
    // image.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    const auto w = static_cast<std::uint32_t>(image.width());
    const auto h = static_cast<std::uint32_t>(image.height());
    if (std::max(w, h) > kThumbnailSide) {
        const ScaledSize size = fit_inside(w, h, kThumbnailSide, kThumbnailSide);
        image = image.scaled(static_cast<int>(size.width), static_cast<int>(size.height),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.hasAlphaChannel()) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        const auto rw = static_cast<std::uint32_t>(rgba.width());
        const auto rh = static_cast<std::uint32_t>(rgba.height());
        std::vector<std::uint8_t> pixels;
        pixels.reserve(std::size_t{rw} * rh * 4);
        for (std::uint32_t y = 0; y < rh; ++y) {
            const auto* line = rgba.constScanLine(static_cast<int>(y));
            pixels.insert(pixels.end(), line, line + std::size_t{rw} * 4);
        }
        // A still with even one pixel that is not opaque after scaling gets no thumbnail; GIF and
        // WebP are laid over the background instead.
        if (!animated_kind) {
            for (std::size_t i = 3; i < pixels.size(); i += 4) {
                if (pixels[i] != 255) {
                    return std::nullopt;
                }
            }
        }
        const std::vector<std::uint8_t> rgb = flatten_rgba_on_background(rw, rh, pixels);
        QImage flat(static_cast<int>(rw), static_cast<int>(rh), QImage::Format_RGB888);
        // Copied row by row because QImage pads rows to 4 bytes: 47 RGB pixels are 141 bytes in a
        // row of 144.
        for (std::uint32_t y = 0; y < rh; ++y) {
            std::copy_n(rgb.data() + std::size_t{y} * rw * 3, std::size_t{rw} * 3,
                        flat.scanLine(static_cast<int>(y)));
        }
        image = std::move(flat);
    } else {
        image = image.convertToFormat(QImage::Format_RGB888);
    }
    const expected<QByteArray, std::string> jpeg =
        encode_image(image, "jpeg", kThumbnailJpegQuality);
    if (!jpeg) {
        return std::nullopt;
    }
    std::string text = "data:image/jpeg;base64," + jpeg->toBase64().toStdString();
    // The prefix takes 23 characters and base64 turns 3 bytes into 4, so the largest JPEG that
    // passes has 6126 bytes (8191 characters).
    if (text.size() > kThumbnailTextLimit) {
        return std::nullopt;
    }
    return text;
}

}  // namespace mirvok::core::media
