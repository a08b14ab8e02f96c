#include "mirvok-window/image_decoding.hpp"

#include <QImage>

#include <algorithm>
#include <optional>

#include "mirvok-core/cache/image_signature.hpp"
#include "mirvok-core/media/image_header.hpp"

namespace mirvok::window {

namespace {

std::uint64_t fnv1a(const QByteArray& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    }
    return hash;
}

std::optional<ImageFormat> accepted_format(const QByteArray& name) {
    if (name == "png")
        return ImageFormat::Png;
    if (name == "jpeg")
        return ImageFormat::Jpeg;
    if (name == "gif")
        return ImageFormat::Gif;
    if (name == "webp")
        return ImageFormat::WebP;
    if (name == "bmp")
        return ImageFormat::Bmp;
    return std::nullopt;
}

// Decodes every frame in order, each composed onto the canvas and dropped at once. The reader
// stops quietly at a frame it cannot decode, so the frames it declares must all have come.
bool frames_within_limits(std::span<const std::uint8_t> bytes, std::uint64_t canvas_pixels,
                          std::uint64_t pixel_budget) {
    core::media::ContentReader source(bytes);
    QImageReader& reader = source.reader();
    const int declared = reader.imageCount();
    std::uint64_t frames = 0;
    while (reader.canRead()) {
        QImage frame;
        if (!reader.read(&frame)) {
            return false;
        }
        ++frames;
        if (frames > kMaxAnimationFrames || frames * canvas_pixels > pixel_budget) {
            return false;
        }
    }
    return frames > 0 && frames >= static_cast<std::uint64_t>(std::max(declared, 0));
}

}  // namespace

EncodedImage::EncodedImage(ImageFormat format, QByteArray bytes)
    : format_(format), bytes_(std::move(bytes)), content_id_(fnv1a(bytes_)) {}

EncodedImageRef decode_image_limited(std::span<const std::uint8_t> bytes,
                                     std::uint64_t pixel_budget, bool animations_only) {
    if (!core::cache::has_image_signature(bytes)) {
        return nullptr;
    }
    core::media::ContentReader source(bytes);
    QImageReader& reader = source.reader();
    const std::optional<ImageFormat> format = accepted_format(reader.format());
    if (!format) {
        return nullptr;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return nullptr;
    }
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
    if (pixels > kMaxImagePixels) {
        return nullptr;
    }
    bool animation = false;
    if (*format == ImageFormat::Gif || *format == ImageFormat::WebP) {
        if (!reader.canRead()) {
            return nullptr;
        }
        animation = *format == ImageFormat::Gif || reader.supportsAnimation();
    }
    if (animation) {
        if (pixels > std::min(pixel_budget, kMaxAnimationCanvasPixels) ||
            !frames_within_limits(bytes, pixels, pixel_budget)) {
            return nullptr;
        }
    } else if (animations_only) {
        return nullptr;
    }
    return std::make_shared<const EncodedImage>(
        *format, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size())));
}

}  // namespace mirvok::window
