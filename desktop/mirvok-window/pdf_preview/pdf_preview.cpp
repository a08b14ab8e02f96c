#include "mirvok-window/pdf_preview/pdf_preview.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>
#include <optional>

namespace mirvok::window {
namespace {

// zlib's fastest level: the page is encoded only to be decoded again at once.
constexpr int kPngCompression = 1;

std::uint32_t render_side(float side, float scale) {
    const float scaled = side * scale;
    if (std::isnan(scaled)) {
        return 0;
    }
    const float rounded = std::round(scaled);
    return static_cast<std::uint32_t>(std::clamp(rounded, 1.0F, static_cast<float>(kPdfPageSide)));
}

std::optional<QByteArray> encode_png(const QImage& page) {
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.setCompression(kPngCompression);
    if (!writer.write(page)) {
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
    QImage on_white(rendered.size(), QImage::Format_RGB32);
    on_white.fill(Qt::white);
    {
        QPainter painter(&on_white);
        painter.drawImage(0, 0, rendered);
    }
    const auto page_count = static_cast<std::uint32_t>(document.pageCount());
    document.close();

    std::optional<QByteArray> png = encode_png(on_white);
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
