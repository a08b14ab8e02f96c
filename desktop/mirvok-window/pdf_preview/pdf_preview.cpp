#include "mirvok-window/pdf_preview/pdf_preview.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPdfDocument>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace mirvok::window {
namespace {

std::uint32_t render_side(float side, float scale) {
    const float scaled = side * scale;
    if (std::isnan(scaled)) {
        return 0;
    }
    const float rounded = std::round(scaled);
    return static_cast<std::uint32_t>(std::clamp(rounded, 1.0F, static_cast<float>(kPdfPageSide)));
}

// The engine leaves the paper transparent: the page over white, in one pass, as one grey channel
// when every pixel is grey (a page of text; the same pixels in a third of the bytes) or else RGB.
QImage on_white(const QImage& rendered) {
    const int width = rendered.width();
    QImage rgb(rendered.size(), QImage::Format_RGB32);
    QImage one(rendered.size(), QImage::Format_Grayscale8);
    bool grey = true;
    for (int y = 0; y < rendered.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rendered.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(rgb.scanLine(y));
        uchar* level = one.scanLine(y);
        QRgb any = 0;
        for (int x = 0; x < width; ++x) {
            any |= in[x];
        }
        if (any == 0) {  // a row of bare paper, most rows of a page of text
            std::fill_n(out, width, 0xFFFFFFFF);
            std::fill_n(level, width, uchar{255});
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            const unsigned a = qAlpha(p);
            unsigned r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (a != 255) {
                // c × a / 255 + (255 − a), rounded: with the 128 in v, (v + (v >> 8)) >> 8 is the
                // rounded v / 255 for every c and a.
                const auto over = [a](unsigned c) {
                    const unsigned v = c * a + 255 * (255 - a) + 128;
                    return (v + (v >> 8)) >> 8;
                };
                r = over(r);
                g = over(g);
                b = over(b);
            }
            grey = grey && r == g && g == b;
            out[x] = qRgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
            level[x] = static_cast<uchar>(r);
        }
    }
    return grey ? one : rgb;
}

void append_png_bytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void flush_png_bytes(png_structp) {}

// Writes the rows with zlib's fastest level and no row filters: the page is encoded only to be
// decoded again at once, and choosing filters costs more than the whole compression. Plain C
// between setjmp and its longjmp: nothing here needs destroying.
bool write_png_rows(const QImage& page, QByteArray& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const bool grey = page.format() == QImage::Format_Grayscale8;
    png_set_write_fn(png, &out, append_png_bytes, flush_png_bytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(page.width()),
                 static_cast<png_uint_32>(page.height()), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    if (!grey) {
        // RGB32 rows lie in memory as blue, green, red and an unused byte.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (int y = 0; y < page.height(); ++y) {
        png_write_row(png, page.constScanLine(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::optional<QByteArray> encode_png(const QImage& page) {
    QByteArray png;
    png.reserve(static_cast<qsizetype>(page.sizeInBytes() / 8));
    if (!write_png_rows(page, png)) {
        return std::nullopt;
    }
    return png;
}

}  // namespace

PdfRenderSize pdf_render_size(float width, float height) {
    // std::fmax ignores a NaN side.
    const float scale = static_cast<float>(kPdfPageSide) / std::fmax(width, height);
    return {render_side(width, scale), render_side(height, scale)};
}

PdfPreviewResult render_pdf_preview(std::span<const std::uint8_t> content,
                                    std::int32_t page_index) {
    const auto index = static_cast<std::uint32_t>(page_index);
    const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(content.data()),
                                                   static_cast<qsizetype>(content.size()));
    QBuffer source;
    source.setData(raw);
    source.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&source);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 0 ||
        index >= static_cast<std::uint32_t>(document.pageCount())) {
        document.close();
        return std::string(kPdfUnreadableText);
    }
    const auto page = static_cast<int>(index);
    const QSizeF points = document.pagePointSize(page);
    const PdfRenderSize size =
        pdf_render_size(static_cast<float>(points.width()), static_cast<float>(points.height()));
    const QSize pixels(static_cast<int>(size.width), static_cast<int>(size.height));
    const QImage rendered = pixels.isEmpty() ? QImage() : document.render(page, pixels);
    if (rendered.isNull()) {
        return std::string(kPdfUnreadableText);
    }
    const QImage paper = on_white(rendered.convertToFormat(QImage::Format_ARGB32));
    const auto page_count = static_cast<std::uint32_t>(document.pageCount());
    document.close();

    std::optional<QByteArray> png = encode_png(paper);
    if (!png) {
        return std::string(kPdfUnreadableText);
    }
    const std::size_t kept = std::min(static_cast<std::size_t>(png->size()), kMaxPdfPageBytes);
    EncodedImageRef image = decode_image_limited(
        std::span(reinterpret_cast<const std::uint8_t*>(png->constData()), kept),
        kPdfPagePixelBudget, false);
    if (!image) {
        return std::string(kPdfPageUndisplayableText);
    }
    return PdfPagePreview{std::move(image), page_count, index};
}

}  // namespace mirvok::window
