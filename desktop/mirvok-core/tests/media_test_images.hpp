// Pictures for the attachment and avatar tests, written with Qt's own encoders (and a GIF by
// hand, since Qt writes none).
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <vector>

namespace mirvok::core::media_test {

inline std::vector<std::uint8_t> encoded_image(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    EXPECT_TRUE(writer.write(image)) << format << " " << writer.errorString().toStdString();
    return {bytes.begin(), bytes.end()};
}

inline std::vector<std::uint8_t> solid_image(int width, int height, const char* format,
                                             QColor colour = QColor(20, 120, 200)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encoded_image(image, format);
}

// A 2 × 1 GIF of one red colour: the codes clear, 0, 0, end at three bits each.
inline std::vector<std::uint8_t> tiny_gif() {
    return {'G', 'I',  'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 200,  30,   30, 0,   0,
            0,   0x2C, 0,   0,   0,   0,   2, 0, 1, 0, 0,    2, 2, 0x04, 0x0A, 0,  0x3B};
}

// A PNG whose header claims the given size (8-bit RGBA) and whose one image chunk is empty: its
// size reads, its pixels never decode.
inline std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    const auto be32 = [&](std::uint32_t v) {
        for (int i = 3; i >= 0; --i) {
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    const auto chunk = [&](const char* type, std::vector<std::uint8_t> data) {
        be32(static_cast<std::uint32_t>(data.size()));
        const std::size_t at = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFF;
        for (std::size_t i = at; i < b.size(); ++i) {
            crc ^= b[i];
            for (int k = 0; k < 8; ++k) {
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        be32(~crc);
    };
    std::vector<std::uint8_t> header;
    for (const std::uint32_t v : {width, height}) {
        for (int i = 3; i >= 0; --i) {
            header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return b;
}

}  // namespace mirvok::core::media_test
