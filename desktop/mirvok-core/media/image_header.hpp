// What an image's header says before any pixel is decoded: its format, recognised from the
// content alone (never from a name), and its stored size.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdint>
#include <span>
#include <string>

#include "std_compat/expected.hpp"

namespace mirvok::core::media {

// A reader over bytes that outlive it, the format taken from the content alone, with the
// process's decoder allocation limit in place.
class ContentReader {
  public:
    explicit ContentReader(std::span<const std::uint8_t> bytes);
    ContentReader(const ContentReader&) = delete;
    ContentReader& operator=(const ContentReader&) = delete;
    QImageReader& reader() { return reader_; }

  private:
    QByteArray data_;
    QBuffer device_;
    QImageReader reader_;
};

struct ImageHeader {
    std::string format;  // Qt's lower-case name: "png", "jpeg", "gif", "webp", ...
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The reader's own text when the format is unknown or the size cannot be read.
expected<ImageHeader, std::string> read_image_header(std::span<const std::uint8_t> bytes);

}  // namespace mirvok::core::media
