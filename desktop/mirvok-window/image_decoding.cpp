#include "mirvok-window/image_decoding.hpp"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <optional>

#include "mirvok-core/cache/image_signature.hpp"
#include "mirvok-core/media/image_header.hpp"
#include "mirvok-core/media/image_limits.hpp"

namespace mirvok::window {

namespace {

// Qt's PNG quality 89 is zlib's level 1: a picture made for drawing soon, not for keeping small.
constexpr int kFastPngQuality = 89;

// Qt's own hash of the bytes with a fixed seed, so that equal bytes always get the same id. The
// seed is not 0: only a seeded hash takes the processor's AES path, five times the speed of the
// SipHash it falls back to, which cost more than the frames of a small animation.
constexpr std::size_t kContentHashSeed = 0x9e3779b97f4a7c15u;

std::uint64_t content_hash(const QByteArray& bytes) {
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
    return qHashBits(bytes.constData(), static_cast<std::size_t>(bytes.size()), kContentHashSeed);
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
// that read the header counts the frames in a scan of the file that skips their pixel data, so
// a count over a limit is refused before any frame is decoded. The reader stops quietly at a
// frame it cannot decode (it no longer announces one), so every counted frame must come. Once
// they are in, no further frame is asked for: that question makes the reader walk whatever
// trails the last frame byte by byte, and a long comment there costs more than all the frames.
bool frames_within_limits(QImageReader& reader, std::uint64_t canvas_pixels,
                          std::uint64_t pixel_budget) {
    const int counted = reader.imageCount();
    if (counted <= 0) {
        return false;
    }
    const auto frames = static_cast<std::uint64_t>(counted);
    if (frames > kMaxAnimationFrames || frames * canvas_pixels > pixel_budget) {
        return false;
    }
    for (std::uint64_t decoded = 0; decoded < frames; ++decoded) {
        QImage frame;
        if (!reader.canRead() || !reader.read(&frame)) {
            return false;
        }
    }
    return true;
}

std::optional<ImageFormat> reader_format(std::span<const std::uint8_t> bytes,
                                         QImageReader& reader) {
    if (!core::cache::has_image_signature(bytes)) {
        return std::nullopt;
    }
    return accepted_format(reader.format());
}

// The header's pixel count, when it can be read.
std::optional<std::uint64_t> header_pixels(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
}

EncodedImageRef copied(ImageFormat format, std::span<const std::uint8_t> bytes) {
    return std::make_shared<const EncodedImage>(
        format, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size())));
}

}  // namespace

QSize fitted_into_square(QSize size, int side) {
    const double ratio = std::min(static_cast<double>(side) / size.width(),
                                  static_cast<double>(side) / size.height());
    const auto scaled = [ratio](int length) {
        return std::max(1, static_cast<int>(std::round(length * ratio)));
    };
    return {scaled(size.width()), scaled(size.height())};
}

EncodedImage::EncodedImage(ImageFormat format, QByteArray bytes)
    : format_(format), bytes_(std::move(bytes)), content_id_(content_hash(bytes_)) {}

std::optional<ImageFormat> recognised_image_format(std::span<const std::uint8_t> bytes) {
    core::media::ContentReader source(bytes);
    return reader_format(bytes, source.reader());
}

bool has_readable_image_size(std::span<const std::uint8_t> bytes) {
    core::media::ContentReader source(bytes);
    return reader_format(bytes, source.reader()) && header_pixels(source.reader());
}

std::optional<bool> webp_is_animated(std::span<const std::uint8_t> bytes) {
    core::media::ContentReader source(bytes);
    QImageReader& reader = source.reader();
    if (reader_format(bytes, reader) != ImageFormat::WebP || !reader.canRead()) {
        return std::nullopt;
    }
    return reader.supportsAnimation();
}

EncodedImageRef decode_image_limited(std::span<const std::uint8_t> bytes,
                                     std::uint64_t pixel_budget, bool animations_only) {
    core::media::ContentReader source(bytes);
    QImageReader& reader = source.reader();
    const std::optional<ImageFormat> format = reader_format(bytes, reader);
    if (!format) {
        return nullptr;
    }
    const std::optional<std::uint64_t> read_pixels = header_pixels(reader);
    if (!read_pixels || *read_pixels > kMaxImagePixels) {
        return nullptr;
    }
    const std::uint64_t pixels = *read_pixels;
    bool animation = false;
    if (*format == ImageFormat::Gif || *format == ImageFormat::WebP) {
        if (!reader.canRead()) {
            return nullptr;
        }
        animation = *format == ImageFormat::Gif || reader.supportsAnimation();
    }
    if (animation) {
        if (pixels > std::min(pixel_budget, kMaxAnimationCanvasPixels) ||
            !frames_within_limits(reader, pixels, pixel_budget)) {
            return nullptr;
        }
    } else if (animations_only) {
        return nullptr;
    }
    return copied(*format, bytes);
}

EncodedImageRef decode_image_for_display(std::span<const std::uint8_t> bytes, std::uint32_t side,
                                         bool allow_animation) {
    if (bytes.size() > kMaxDisplayImageBytes) {
        return nullptr;
    }
    const std::optional<ImageFormat> format = recognised_image_format(bytes);
    if (!format) {
        return nullptr;
    }
    if (allow_animation && (*format == ImageFormat::Gif || *format == ImageFormat::WebP) &&
        bytes.size() <= kMaxKeptAnimationBytes) {
        if (EncodedImageRef animation =
                decode_image_limited(bytes, kKeptAnimationPixelBudget, true)) {
            return animation;
        }
    }
    core::media::ContentReader source(bytes);
    QImageReader& reader = source.reader();
    const std::optional<std::uint64_t> pixels = header_pixels(reader);
    if (!pixels || *pixels > kMaxImagePixels) {
        return nullptr;
    }
    const QSize size = reader.size();
    const QSize fitted = fitted_into_square(size, static_cast<int>(side));
    // A reduction inside the decoder (JPEG scales while it decodes) is the fast thumbnail path.
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(fitted);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return nullptr;
    }
    if (image.size() != fitted) {
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    QByteArray png;
    QBuffer device(&png);
    if (!device.open(QIODevice::WriteOnly) || !image.save(&device, "PNG", kFastPngQuality)) {
        return nullptr;
    }
    return std::make_shared<const EncodedImage>(ImageFormat::Png, std::move(png));
}

namespace {

std::optional<std::string_view> clipboard_extension(ImageFormat tag) {
    switch (tag) {
        case ImageFormat::Png:
            return "png";
        case ImageFormat::Jpeg:
            return "jpg";
        case ImageFormat::WebP:
            return "webp";
        case ImageFormat::Gif:
            return "gif";
        case ImageFormat::Bmp:
            return "bmp";
        case ImageFormat::Svg:
        case ImageFormat::Tiff:
            break;
    }
    return std::nullopt;
}

// A large clipboard bitmap read as BMP whatever its content says, and written as a PNG.
expected<CheckedClipboardImage, std::string> convert_clipboard_bitmap(const QByteArray& bytes) {
    core::media::set_decoder_allocation_limit();
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "bmp");
    reader.setDecideFormatFromContent(false);
    const std::optional<std::uint64_t> pixels = header_pixels(reader);
    if (!pixels) {
        return unexpected(std::string(kClipboardBitmapHeaderText));
    }
    if (*pixels > kMaxImagePixels) {
        return unexpected(std::string(kClipboardBitmapPixelsText));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return unexpected(std::string(kClipboardBitmapDecodeText));
    }
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG")) {
        return unexpected(std::string(kClipboardBitmapEncodeText));
    }
    if (static_cast<std::size_t>(png.size()) > kMaxClipboardImageBytes) {
        return unexpected(std::string(kClipboardConvertedTooLargeText));
    }
    return CheckedClipboardImage{"png",
                                 std::make_shared<const EncodedImage>(ImageFormat::Png, png)};
}

}  // namespace

expected<CheckedClipboardImage, std::string> check_clipboard_image(QByteArray bytes,
                                                                   ImageFormat tag) {
    const QByteArray owned = std::move(bytes);
    const std::optional<std::string_view> extension = clipboard_extension(tag);
    if (!extension) {
        return unexpected(std::string(kClipboardFormatText));
    }
    if (owned.isEmpty()) {
        return unexpected(std::string(kClipboardEmptyText));
    }
    const auto size = static_cast<std::size_t>(owned.size());
    if (size <= kMaxClipboardImageBytes) {
        const std::span<const std::uint8_t> view(
            reinterpret_cast<const std::uint8_t*>(owned.constData()), size);
        EncodedImageRef image = decode_image_limited(view, kStillPixelBudget, false);
        if (!image) {
            return unexpected(std::string(kClipboardUnreadableText));
        }
        return CheckedClipboardImage{*extension, std::move(image)};
    }
    if (tag != ImageFormat::Bmp || size > kMaxClipboardBitmapBytes) {
        return unexpected(std::string(kClipboardTooLargeText));
    }
    return convert_clipboard_bitmap(owned);
}

}  // namespace mirvok::window
