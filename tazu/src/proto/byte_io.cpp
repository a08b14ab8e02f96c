#include "proto/byte_io.hpp"

#include <stdexcept>

namespace qv::proto {

void ByteWriter::u8(std::uint8_t value) {
    out_.push_back(value);
}

void ByteWriter::u32(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void ByteWriter::u64(std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void ByteWriter::str(std::string_view text) {
    if (text.size() > kMaxWireText) {
        throw std::length_error("ByteWriter::str: string length exceeds Int16 max (32767)");
    }
    out_.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    out_.push_back(static_cast<std::uint8_t>(text.size()));
    bytes(text);
}

void ByteWriter::bytes(std::string_view raw) {
    out_.insert(out_.end(), raw.begin(), raw.end());
}

void ByteWriter::bytes(ByteView raw) {
    out_.insert(out_.end(), raw.begin(), raw.end());
}

bool ByteReader::take(std::size_t n) {
    if (!ok_ || data_.size() - cursor_ < n) {
        ok_ = false;
        return false;
    }
    cursor_ += n;
    return true;
}

std::uint64_t ByteReader::big_endian(std::size_t n) {
    if (!take(n)) {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = cursor_ - n; i < cursor_; ++i) {
        value = (value << 8) | data_[i];
    }
    return value;
}

std::uint8_t ByteReader::u8() {
    return static_cast<std::uint8_t>(big_endian(1));
}

std::uint32_t ByteReader::u32() {
    return static_cast<std::uint32_t>(big_endian(4));
}

std::uint64_t ByteReader::u64() {
    return big_endian(8);
}

std::string ByteReader::str() {
    const auto length = static_cast<std::size_t>(big_endian(2));
    if (!take(length)) {
        return {};
    }
    const auto* start = reinterpret_cast<const char*>(data_.data() + cursor_ - length);
    return std::string(start, length);
}

std::string ByteReader::rest() {
    if (!ok_) {
        return {};
    }
    const auto* start = reinterpret_cast<const char*>(data_.data() + cursor_);
    std::string all(start, data_.size() - cursor_);
    cursor_ = data_.size();
    return all;
}

}  // namespace qv::proto
