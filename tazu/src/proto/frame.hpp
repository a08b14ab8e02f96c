// Fixed packet header and the receive buffer that cuts a byte stream into whole packets.
//
// A packet is one byte (type in the high nibble, four flag bits in the low one), a remaining
// length of one to four 7-bit groups (except PINGREQ/PINGRESP, which are that one byte alone),
// and exactly that many body bytes. Lengths above 1 MiB, types above 12 and a fifth length byte
// make the stream malformed for good.
#pragma once

#include <cstddef>
#include <cstdint>

#include "proto/byte_io.hpp"

namespace qv::proto {

inline constexpr std::uint32_t kMaxRemainingLength = 0x100000;

enum class PacketType : std::uint8_t {
    Connect = 1,
    Connack = 2,
    Send = 3,
    Sendack = 4,
    Message = 5,
    Ack = 6,
    Pingreq = 7,
    Pingresp = 8,
    Disconnect = 9,
    Sub = 10,
    Suback = 11,
    Event = 12,
};

struct FixedHeader {
    std::uint8_t type = 0;
    bool flag0 = false;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    std::uint32_t remaining_length = 0;

    friend bool operator==(const FixedHeader&, const FixedHeader&) = default;
};

enum class HeaderDecodeStatus : std::uint8_t { ok = 0, need_more = 1, malformed = 2 };

struct HeaderDecodeResult {
    HeaderDecodeStatus status = HeaderDecodeStatus::need_more;
    FixedHeader header;             // zero unless status is ok
    std::size_t header_length = 0;  // 1 to 5 when ok
};

// Decodes the header at the start of `data`; reads nothing beyond it and consumes nothing.
HeaderDecodeResult decode_fixed_header(ByteView data);

// Appends the first byte and, except for PINGREQ/PINGRESP, the encoded remaining length.
void encode_fixed_header(const FixedHeader& header, Bytes& out);

// Appends the variable-length encoding of `value` (low 7-bit group first).
void encode_remaining_length(std::uint32_t value, Bytes& out);

struct Frame {
    FixedHeader header;
    ByteView body;  // points into the FrameBuffer; valid until its next append or next_frame
};

enum class FrameStatus : std::uint8_t { frame = 0, need_more = 1, malformed = 2 };

struct FrameResult {
    FrameStatus status = FrameStatus::need_more;
    Frame frame;
};

// Accumulates received bytes and hands out whole packets in order. Whole packets are handed
// out in place; unread bytes move to the front only when the next packet is still incomplete.
class FrameBuffer {
  public:
    void append(ByteView bytes);
    FrameResult next_frame();
    // Bytes received but not yet handed out as frames.
    std::size_t unread() const { return buffer_.size() - read_offset_; }

  private:
    void compact();

    Bytes buffer_;
    std::size_t read_offset_ = 0;
};

}  // namespace qv::proto
