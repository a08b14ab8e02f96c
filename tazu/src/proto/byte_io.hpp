// Big-endian writer and reader for packet bodies.
//
// ByteWriter appends to a vector the caller owns. Texts carry a 16-bit length and may not exceed
// 32,767 bytes; a longer text throws std::length_error and appends nothing.
// ByteReader reads from a borrowed span. The first short read clears ok() for good: from then
// on every read gives 0 or an empty string, so a decoder checks ok() once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::proto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kMaxWireText = 0x7FFF;

class ByteWriter {
  public:
    explicit ByteWriter(Bytes& out) : out_(out) {}

    void u8(std::uint8_t value);
    void u32(std::uint32_t value);
    void u64(std::uint64_t value);
    void str(std::string_view text);
    void bytes(std::string_view raw);
    void bytes(ByteView raw);

  private:
    Bytes& out_;
};

class ByteReader {
  public:
    explicit ByteReader(ByteView data) : data_(data) {}

    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::string str();
    bool ok() const { return ok_; }
    // All unread bytes; empty once a read has failed.
    std::string rest();

  private:
    bool take(std::size_t n);  // true and advances when n bytes remain; else fails the reader
    std::uint64_t big_endian(std::size_t n);

    ByteView data_;
    std::size_t cursor_ = 0;
    bool ok_ = true;
};

}  // namespace qv::proto
