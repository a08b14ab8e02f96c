// Images encoded by Qt's own writers, for tests that need real PNG, JPEG, WebP, BMP or TIFF bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace mirvok::testing {

inline QImage filled(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The image in `format` ("PNG", "jpeg", "webp", ...); empty when the writer fails.
inline QByteArray encode_image(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        return {};
    }
    return out;
}

}  // namespace mirvok::testing
