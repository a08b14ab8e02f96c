#include "proto/frame.hpp"

#include <algorithm>

namespace qv::proto {

namespace {

constexpr std::uint8_t kMaxPacketType = 12;
constexpr std::size_t kMaxLengthBytes = 4;

bool is_single_byte_type(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(PacketType::Pingreq) ||
           type == static_cast<std::uint8_t>(PacketType::Pingresp);
}

HeaderDecodeResult with_status(HeaderDecodeStatus status) {
    return {status, {}, 0};
}

}  // namespace

HeaderDecodeResult decode_fixed_header(ByteView data) {
    if (data.empty()) {
        return with_status(HeaderDecodeStatus::need_more);
    }
    const std::uint8_t first = data[0];
    const auto type = static_cast<std::uint8_t>(first >> 4);
    if (type > kMaxPacketType) {
        return with_status(HeaderDecodeStatus::malformed);
    }
    HeaderDecodeResult result{HeaderDecodeStatus::ok, {}, 1};
    result.header.type = type;
    if (is_single_byte_type(type)) {
        return result;
    }
    result.header.flag0 = (first & 0x01) != 0;
    result.header.flag1 = (first & 0x02) != 0;
    result.header.flag2 = (first & 0x04) != 0;
    result.header.flag3 = (first & 0x08) != 0;

    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kMaxLengthBytes; ++i) {
        if (1 + i >= data.size()) {
            return with_status(HeaderDecodeStatus::need_more);
        }
        const std::uint8_t byte = data[1 + i];
        length |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            if (length > kMaxRemainingLength) {
                return with_status(HeaderDecodeStatus::malformed);
            }
            result.header.remaining_length = length;
            result.header_length = 2 + i;
            return result;
        }
    }
    return with_status(HeaderDecodeStatus::malformed);
}

void encode_remaining_length(std::uint32_t value, Bytes& out) {
    do {
        auto group = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value != 0) {
            group |= 0x80;
        }
        out.push_back(group);
    } while (value != 0);
}

void encode_fixed_header(const FixedHeader& header, Bytes& out) {
    auto first = static_cast<std::uint8_t>(header.type << 4);
    if (is_single_byte_type(header.type)) {
        out.push_back(first);
        return;
    }
    first |= header.flag0 ? 0x01 : 0;
    if (header.type != static_cast<std::uint8_t>(PacketType::Connack)) {
        first |= header.flag1 ? 0x02 : 0;
        first |= header.flag2 ? 0x04 : 0;
        first |= header.flag3 ? 0x08 : 0;
    }
    out.push_back(first);
    encode_remaining_length(header.remaining_length, out);
}

void FrameBuffer::append(ByteView bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void FrameBuffer::compact() {
    if (read_offset_ == 0) {
        return;
    }
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(read_offset_), buffer_.end(),
              buffer_.begin());
    buffer_.resize(buffer_.size() - read_offset_);
    read_offset_ = 0;
}

FrameResult FrameBuffer::next_frame() {
    const ByteView unread_bytes = ByteView(buffer_).subspan(read_offset_);
    const HeaderDecodeResult decoded = decode_fixed_header(unread_bytes);
    if (decoded.status == HeaderDecodeStatus::malformed) {
        return {FrameStatus::malformed, {}};
    }
    const std::size_t total = decoded.header_length + decoded.header.remaining_length;
    if (decoded.status == HeaderDecodeStatus::need_more || total > unread_bytes.size()) {
        compact();
        return {FrameStatus::need_more, {}};
    }
    read_offset_ += total;
    return {FrameStatus::frame,
            {decoded.header,
             unread_bytes.subspan(decoded.header_length, decoded.header.remaining_length)}};
}

}  // namespace qv::proto
