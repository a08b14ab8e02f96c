/*
 * Runs Qt's image writer over a byte array in memory and gives back either the finished bytes or
 * the writer's error text, never a partly written image.
 */
#include "mirvok-core/media/image_encode.hpp"

#include <QBuffer>
#include <QImageWriter>

namespace mirvok::core::media {

expected<QByteArray, std::string> encode_image(const QImage& image, const char* format,
                                               int quality) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        return unexpected(writer.errorString().toStdString());
    }
    out.close();
    return bytes;
}

}  // namespace mirvok::core::media
