/*
 * Turns encoded picture bytes into a set of clipboard formats and hands the set to the system
 * clipboard. Control runs from the copy of the open preview to the general copy, then to the mime
 * data, which decodes the pixels once and derives the BMP and, where needed, the PNG from them.
 * Failures travel back up as texts for the user, and the clipboard is not touched until both of
 * those formats exist. Nothing is kept between calls.
 */
#include "mirvok-window/attachments/clipboard_image.hpp"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>

#include <cstring>
#include <span>

#include "mirvok-core/media/image_header.hpp"
#include "mirvok-window/media/media_feature.hpp"

namespace mirvok::window {
namespace {

// A view without a copy: the array must outlive the span and stay unchanged while the span is in
// use.
std::span<const std::uint8_t> byte_span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// Low byte first: 54 with width 4 appends 36 00 00 00 in hex. The width must not exceed 4, since a
// shift by 32 or more is undefined for a 32-bit value.
void put_le(QByteArray& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::optional<QImage> decode_image_pixels(const EncodedImage& image) {
    const std::span<const std::uint8_t> bytes = byte_span(image.bytes());
    // Used only as a yes or no here; the pixels come from the second read below.
    if (!decode_image_limited(bytes, kStillPixelBudget, false)) {
        return std::nullopt;
    }
    core::media::ContentReader source(bytes);
    QImage pixels;
    if (!source.reader().read(&pixels) || pixels.isNull()) {
        return std::nullopt;
    }
    return pixels;
}

QByteArray bmp32_file(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    // Puts the bytes in memory as red, green, blue, alpha on any machine, which the indexes in the
    // copy loop rely on.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const auto width = static_cast<std::uint32_t>(rgba.width());
    const auto height = static_cast<std::uint32_t>(rgba.height());
    constexpr std::uint32_t kHeaders = 14 + 40;
    // A 2 x 3 image gives 24 pixel bytes and a file of 78. Rows of four-byte pixels already end on
    // a four-byte boundary, so the padding that BMP rows can need does not arise.
    const std::uint32_t pixel_bytes = width * height * 4;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(kHeaders + pixel_bytes));
    out.append("BM");
    put_le(out, kHeaders + pixel_bytes, 4);
    put_le(out, 0, 4);
    // Offset of the first pixel from the start of the file; the pixels follow the two headers
    // directly.
    put_le(out, kHeaders, 4);
    put_le(out, 40, 4);
    put_le(out, width, 4);
    put_le(out, height, 4);  // positive: rows from the bottom up
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    put_le(out, 0, 4);  // no compression
    put_le(out, pixel_bytes, 4);
    // The field counts pixels per metre: 72 / 0.0254 is about 2835.
    put_le(out, 2835, 4);  // 72 dpi
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    // The last row goes first to match the positive height; the other order would show the picture
    // upside down.
    for (int y = rgba.height() - 1; y >= 0; --y) {
        const uchar* line = rgba.constScanLine(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const uchar* p = line + 4 * x;
            const char bgra[4] = {static_cast<char>(p[2]), static_cast<char>(p[1]),
                                  static_cast<char>(p[0]), static_cast<char>(p[3])};
            out.append(bgra, 4);
        }
    }
    return out;
}

expected<std::unique_ptr<QMimeData>, std::string> clipboard_image_data(const EncodedImage& image) {
    const std::optional<QImage> pixels = decode_image_pixels(image);
    if (!pixels) {
        return unexpected(std::string(kCopyUnreadableText));
    }
    const QByteArray bmp = bmp32_file(*pixels);
    QByteArray png;
    if (image.format() == ImageFormat::Png) {
        png = image.bytes();
    } else {
        QBuffer device(&png);
        // A failed save can leave part of a PNG in the array; clearing it lets the emptiness check
        // below catch this case too.
        if (!device.open(QIODevice::WriteOnly) || !pixels->save(&device, "PNG")) {
            png.clear();
        }
    }
    if (bmp.isEmpty() || png.isEmpty()) {
        return unexpected(std::string(kCopyConvertText));
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/png"), png);
    data->setData(QStringLiteral("image/bmp"), bmp);
    // Comes on top of PNG and BMP, so a program that reads the original format gets the untouched
    // bytes, for a GIF with its further frames.
    if (image.format() == ImageFormat::Jpeg) {
        data->setData(QStringLiteral("image/jpeg"), image.bytes());
    } else if (image.format() == ImageFormat::Gif) {
        data->setData(QStringLiteral("image/gif"), image.bytes());
    }
    return data;
}

std::optional<std::string> copy_image_to_clipboard(const EncodedImage& image) {
    expected<std::unique_ptr<QMimeData>, std::string> data = clipboard_image_data(image);
    if (!data) {
        return data.error();
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return std::string(kCopyWriteText);
    }
    // The clipboard takes ownership of the object, so the unique pointer must let go of it or it
    // would be deleted twice.
    clipboard->setMimeData((*data).release());
    return std::nullopt;
}

void copy_previewed_image(MediaFeature& media, WindowServices& services) {
    std::optional<FilePreview>& preview = media.file_preview;
    if (!preview || !preview->content || !preview->image) {
        return;
    }
    // For these two content types the copy waits until the full-size picture has arrived; for
    // others the image at hand is copied as it is.
    const bool picture = preview->content_type == 2 || preview->content_type == 3;
    if (picture && !preview->has_full_image) {
        return;
    }
    const std::optional<std::string> failure = copy_image_to_clipboard(*preview->image);
    preview->status = failure ? *failure : std::string(kImageCopiedText);
    services.request_render();
}

}  // namespace mirvok::window
