#include "mirvok-core/media/image_header.hpp"

#include "mirvok-core/media/image_limits.hpp"

namespace mirvok::core::media {

// fromRawData wraps the span without copying it. device_ points at data_ and reader_ at device_,
// so the members' declaration order matters: the reader is destroyed first.
ContentReader::ContentReader(std::span<const std::uint8_t> bytes)
    : data_(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size()))),
      device_(&data_) {
    set_decoder_allocation_limit();
    device_.open(QIODevice::ReadOnly);
    reader_.setDevice(&device_);
    reader_.setDecideFormatFromContent(true);
}

// Identifies the format first, then asks for the size; no pixels are requested.
expected<ImageHeader, std::string> read_image_header(std::span<const std::uint8_t> bytes) {
    ContentReader source(bytes);
    QImageReader& reader = source.reader();
    const QByteArray format = reader.format();
    if (format.isEmpty()) {
        return unexpected(reader.errorString().toStdString());
    }
    const QSize size = reader.size();
    // isEmpty also refuses a zero side, so both casts below see positive numbers and callers may
    // divide by either side.
    if (!size.isValid() || size.isEmpty()) {
        return unexpected(reader.errorString().toStdString());
    }
    return ImageHeader{format.toStdString(), static_cast<std::uint32_t>(size.width()),
                       static_cast<std::uint32_t>(size.height())};
}

}  // namespace mirvok::core::media
