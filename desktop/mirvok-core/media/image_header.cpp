#include "mirvok-core/media/image_header.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "mirvok-core/media/image_limits.hpp"

namespace mirvok::core::media {

expected<ImageHeader, std::string> read_image_header(std::span<const std::uint8_t> bytes) {
    set_decoder_allocation_limit();
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty()) {
        return unexpected(reader.errorString().toStdString());
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return unexpected(reader.errorString().toStdString());
    }
    return ImageHeader{format.toStdString(), static_cast<std::uint32_t>(size.width()),
                       static_cast<std::uint32_t>(size.height())};
}

}  // namespace mirvok::core::media
