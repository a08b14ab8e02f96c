// The tests' PNG writer, read back chunk by chunk and block by block against the formats' own
// definitions (a bit-at-a-time CRC-32, Adler-32 reduced at every byte), and decoded by Qt's
// reader: sizes whose rows fill stored blocks exactly, cross them, or fit in one, and white
// pictures, whose checksum sums grow fastest.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testing/test_images.hpp"

namespace mirvok::testing {
namespace {

// PNG lengths and checksums put the highest byte first: 00 00 00 0D reads as 13. Each byte is
// widened to 32 unsigned bits before its shift, since a plain byte would be promoted to a signed
// int. The caller makes sure four bytes remain at `at`.
std::uint32_t be32(const ImageBytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// Covers the half-open range from `from` up to but not including `to`. The register starts as all
// ones and is inverted at the end; the polynomial is in its reflected form, so bits leave at the
// low end.
std::uint32_t bitwise_crc(const ImageBytes& bytes, std::size_t from, std::size_t to) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
        }
    }
    return crc ^ 0xffffffffu;
}

struct Chunk {
    std::string type;
    ImageBytes data;
    bool crc_matches = false;
};

std::vector<Chunk> chunks_of(const ImageBytes& png) {
    std::vector<Chunk> chunks;
    // Skips the eight signature bytes, which the test compares itself before it calls this.
    std::size_t at = 8;
    // A chunk takes 12 bytes besides its data: four each for length, type and CRC. An empty IEND
    // is exactly 12 bytes, so the bound has to include equality.
    while (at + 12 <= png.size()) {
        const std::size_t size = be32(png, at);
        if (at + 12 + size > png.size()) {
            ADD_FAILURE() << "a chunk runs past the end";
            break;
        }
        Chunk chunk;
        chunk.type.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        chunk.data.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
        // The CRC covers the type and the data but not the length field, hence the start at `at +
        // 4`.
        chunk.crc_matches = bitwise_crc(png, at + 4, at + 8 + size) == be32(png, at + 8 + size);
        chunks.push_back(std::move(chunk));
        at += 12 + size;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    return chunks;
}

// The data of the zlib stream's stored blocks, checking each block's frame and the trailer.
ImageBytes inflate_stored(const ImageBytes& zlib) {
    EXPECT_GE(zlib.size(), 2u + 5u + 4u);
    EXPECT_EQ(zlib[0], 0x78);
    // The two header bytes, read as one big-endian number, must divide by 31: 0x78 0x01 is 30721 =
    // 31 × 991.
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0) << "the header's check bits";
    ImageBytes data;
    std::size_t at = 2;
    bool last = false;
    while (!last && at + 5 <= zlib.size()) {
        const std::uint8_t kind = zlib[at];
        // Bit 0 marks the final block and the next two bits give its kind, 00 for stored. The mask
        // also demands that the padding bits up to the byte's end are zero.
        EXPECT_EQ(kind & 0xfe, 0) << "not a stored block at " << at;
        last = (kind & 1) != 0;
        // Block lengths put the low byte first, unlike the chunk fields that be32 reads. The
        // length is followed by its complement, so a full block of 65535 carries 0 there.
        const std::size_t size = zlib[at + 1] | (zlib[at + 2] << 8);
        const std::size_t complement = zlib[at + 3] | (zlib[at + 4] << 8);
        EXPECT_EQ(size ^ 0xffffu, complement) << "at " << at;
        EXPECT_TRUE(size > 0 || last) << "an empty block before the last";
        if (at + 5 + size > zlib.size()) {
            ADD_FAILURE() << "a block runs past the end";
            return data;
        }
        data.insert(data.end(), zlib.begin() + static_cast<std::ptrdiff_t>(at + 5),
                    zlib.begin() + static_cast<std::ptrdiff_t>(at + 5 + size));
        at += 5 + size;
    }
    EXPECT_TRUE(last) << "no final block";
    EXPECT_EQ(at + 4, zlib.size()) << "bytes besides the checksum after the final block";
    // Adler-32 starts at a = 1 and b = 0. A single byte 0xff makes both 256, which gives the
    // checksum 0x01000100.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stream cut short before its checksum compares 0 instead of reading past the end.
    EXPECT_EQ(at + 4 <= zlib.size() ? be32(zlib, at) : 0, (b << 16) | a) << "the Adler-32";
    return data;
}

struct Case {
    std::uint32_t width;
    std::uint32_t height;
    bool white;
    const char* what;
};

// Width 28 makes rows of 85 bytes, and 771 of them are 65535, one full block; 1542 rows fill two.
// Width 30000 makes a row of 90001 bytes, which leaves 24466 for a second block.
TEST(PngRgb, ChunksBlocksAndChecksumsFollowTheFormatAndQtReadsEveryPixel) {
    // A row is 1 + 3 × width bytes; a stored block holds at most 65535 = 85 × 771 = 4369 × 15.
    const Case cases[] = {
        {1, 1, false, "one pixel"},
        {5, 3, false, "odd sizes"},
        {28, 771, false, "rows that fill one block exactly"},
        {28, 1542, false, "rows that fill two blocks exactly"},
        {1456, 15, false, "wide rows that fill one block exactly"},
        {200, 150, false, "a second block partly filled"},
        {30000, 1, false, "one row longer than a block"},
        {640, 480, true, "a white picture of the gallery's size"},
    };
    // The fixed seed gives the same pixels on every run. One generator serves all the cases in
    // turn, so adding or moving a case changes the pixels of those after it.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBytes rgb(std::size_t{c.width} * c.height * 3, 0xff);
        if (!c.white) {
            for (std::uint8_t& byte : rgb) {
                byte = static_cast<std::uint8_t>(random());
            }
        }
        const ImageBytes png = png_rgb(c.width, c.height, rgb);
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(ImageBytes(png.begin(), png.begin() + 8),
                  (ImageBytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
        const std::vector<Chunk> chunks = chunks_of(png);
        // Exactly three chunks means a single IDAT, which is why its data alone can be read as the
        // whole zlib stream.
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(chunks[1].type, "IDAT");
        EXPECT_EQ(chunks[2].type, "IEND");
        for (const Chunk& chunk : chunks) {
            EXPECT_TRUE(chunk.crc_matches) << chunk.type;
        }
        ASSERT_EQ(chunks[0].data.size(), 13u);
        EXPECT_EQ(be32(chunks[0].data, 0), c.width);
        EXPECT_EQ(be32(chunks[0].data, 4), c.height);

        ImageBytes raw;
        for (std::size_t y = 0; y < c.height; ++y) {
            // Filter type 0 leaves a row's bytes as they are, so the expected stream is this zero
            // followed by the row's RGB bytes.
            raw.push_back(0);
            const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y * c.width * 3);
            raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(c.width) * 3);
        }
        EXPECT_TRUE(inflate_stored(chunks[1].data) == raw) << "the rows as stored";

        QImage image;
        ASSERT_TRUE(image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
        ASSERT_EQ(image.width(), static_cast<int>(c.width));
        ASSERT_EQ(image.height(), static_cast<int>(c.height));
        int wrong = 0;
        // Wrong pixels are counted and reported once; a check per pixel could print 307200
        // failures for the white picture.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * c.width + x) * 3;
                // qRgb gives an alpha of 255, so a pixel that decodes as anything but opaque
                // counts as wrong too.
                wrong += image.pixel(x, y) != qRgb(rgb[at], rgb[at + 1], rgb[at + 2]);
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels Qt reads otherwise";
    }
}

}  // namespace
}  // namespace mirvok::testing
