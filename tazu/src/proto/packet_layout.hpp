// The wire layout of every packet body, written once for both directions.
//
// A layout walks one packet's fields in wire order through an Io: FieldWriter appends them,
// FieldReader fills them (and fails for good at the first short read, see ByteReader).
// Conditional fields test values walked before them, so both directions agree on them. The
// client encodes what it sends and decodes what it receives through these layouts; the test
// server does the opposite with the same ones.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

#include "proto/byte_io.hpp"
#include "proto/packets.hpp"

namespace qv::proto {

class FieldWriter {
  public:
    explicit FieldWriter(Bytes& out) : w_(out) {}

    void u8(std::uint8_t v) { w_.u8(v); }
    template <class E>
    requires std::is_enum_v<E>
    void u8(E v) { w_.u8(static_cast<std::uint8_t>(v)); }
    void u32(std::uint32_t v) { w_.u32(v); }
    void u64(std::uint64_t v) { w_.u64(v); }
    void str(std::string_view v) { w_.str(v); }
    void rest(std::string_view v) { w_.bytes(v); }

  private:
    ByteWriter w_;
};

class FieldReader {
  public:
    explicit FieldReader(ByteView body) : r_(body) {}

    void u8(std::uint8_t& v) { v = r_.u8(); }
    template <class E>
    requires std::is_enum_v<E>
    void u8(E& v) { v = static_cast<E>(r_.u8()); }
    void u32(std::uint32_t& v) { v = r_.u32(); }
    void u64(std::uint64_t& v) { v = r_.u64(); }
    void str(std::string& v) { v = r_.str(); }
    void rest(std::string& v) { v = r_.rest(); }
    bool ok() const { return r_.ok(); }

  private:
    ByteReader r_;
};

// P is the packet type, const when writing.
template <class P, class Packet>
concept PacketOf = std::same_as<std::remove_const_t<P>, Packet>;

template <class Io, PacketOf<ConnectPacket> P>
void layout(Io& io, P& p) {
    io.u8(p.version);
    io.u8(p.device_kind);
    io.str(p.device_id);
    io.str(p.uid);
    io.str(p.token);
    io.u64(p.connect_value);
    io.str(p.client_key);
}

template <class Io, PacketOf<ConnackPacket> P>
void layout(Io& io, P& p, std::uint8_t protocol_version) {
    if (p.flag0) {
        io.u8(p.extra_byte);
    }
    io.u64(p.leading_value);
    io.u8(p.reason);
    io.str(p.server_key);
    io.str(p.server_iv);
    if (protocol_version > 3) {
        io.u64(p.trailing_value);
    }
}

template <class Io, PacketOf<SendPacket> P>
void layout(Io& io, P& p) {
    io.u8(p.setting);
    io.u32(p.client_seq);
    io.str(p.client_msg_no);
    io.str(p.channel_id);
    io.u8(p.channel_type);
    io.u32(p.extra32);
    io.str(p.sign);
    if ((p.setting & kSettingOptionalText) != 0) {
        io.str(p.optional_text);
    }
    io.rest(p.payload);
}

template <class Io, PacketOf<SendackPacket> P>
void layout(Io& io, P& p) {
    io.u64(p.message_id);
    io.u32(p.client_seq);
    io.u32(p.message_seq);
    io.u8(p.reason);
}

template <class Io, PacketOf<MessagePacket> P>
void layout(Io& io, P& p) {
    io.u8(p.setting);
    io.str(p.message_key);
    io.str(p.from_uid);
    io.str(p.channel_id);
    io.u8(p.channel_type);
    io.u32(p.extra32);
    io.str(p.client_msg_no);
    io.u64(p.message_id);
    io.u32(p.message_seq);
    io.u32(p.timestamp);
    if ((p.setting & kSettingOptionalText) != 0) {
        io.str(p.optional_text);
    }
    io.rest(p.payload);
}

template <class Io, PacketOf<AckPacket> P>
void layout(Io& io, P& p) {
    io.u64(p.message_id);
    io.u32(p.message_seq);
}

template <class Io, PacketOf<DisconnectPacket> P>
void layout(Io& io, P& p) {
    io.u8(p.reason);
    io.str(p.reason_text);
}

template <class Io, PacketOf<SubPacket> P>
void layout(Io& io, P& p) {
    io.u8(p.setting);
    io.str(p.sub_no);
    io.str(p.channel_id);
    io.u8(p.channel_type);
    io.u8(p.action);
    io.str(p.param);
}

template <class Io, PacketOf<SubackPacket> P>
void layout(Io& io, P& p) {
    io.str(p.sub_no);
    io.str(p.channel_id);
    io.u8(p.channel_type);
    io.u8(p.action);
    io.u8(p.reason);
}

template <class Io, PacketOf<EventPacket> P>
void layout(Io& io, P& p) {
    io.str(p.id);
    io.str(p.type);
    io.u64(p.number);
    io.rest(p.data);
}

// The packet types that keep their header's flags.
template <class Packet>
concept KeepsFlags = requires(Packet p) {
    p.flag0 = p.flag1 = p.flag2 = p.flag3 = false;
};

inline FixedHeader header_of(PacketType type) {
    FixedHeader header;
    header.type = static_cast<std::uint8_t>(type);
    return header;
}

template <class Packet, class... Extra>
void write_packet(FixedHeader header, const Packet& packet, Bytes& out, Extra... extra) {
    Bytes body;
    FieldWriter io(body);
    layout(io, packet, extra...);
    append_packet(header, body, out);
}

// Header flags of the packets that keep them come from the packet.
template <KeepsFlags Packet, class... Extra>
void write_packet(PacketType type, const Packet& packet, Bytes& out, Extra... extra) {
    FixedHeader header = header_of(type);
    header.flag0 = packet.flag0;
    header.flag1 = packet.flag1;
    header.flag2 = packet.flag2;
    header.flag3 = packet.flag3;
    write_packet(header, packet, out, extra...);
}

template <class Packet, class... Extra>
Decoded<Packet> read_body(const FixedHeader& header, ByteView body, Extra... extra) {
    Decoded<Packet> result;
    if constexpr (KeepsFlags<Packet>) {
        result.packet.flag0 = header.flag0;
        result.packet.flag1 = header.flag1;
        result.packet.flag2 = header.flag2;
        result.packet.flag3 = header.flag3;
    }
    FieldReader io(body);
    layout(io, result.packet, extra...);
    result.ok = io.ok();
    return result;
}

}  // namespace qv::proto
