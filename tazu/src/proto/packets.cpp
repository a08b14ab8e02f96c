#include "proto/packets.hpp"

namespace qv::proto {

namespace {

FixedHeader header_of(PacketType type, bool flag1 = false) {
    FixedHeader header;
    header.type = static_cast<std::uint8_t>(type);
    header.flag1 = flag1;
    return header;
}

template <class Packet>
void copy_flags(const FixedHeader& header, Packet& packet) {
    packet.flag0 = header.flag0;
    packet.flag1 = header.flag1;
    packet.flag2 = header.flag2;
    packet.flag3 = header.flag3;
}

}  // namespace

bool ends_session(ReasonCode reason) {
    switch (static_cast<std::uint8_t>(reason)) {
        case 2:
        case 4:
        case 12:
        case 13:
        case 14:
        case 19:
        case 21:
        case 24:
        case 25:
            return true;
        default:
            return false;
    }
}

void append_packet(FixedHeader header, const Bytes& body, Bytes& out) {
    header.remaining_length = static_cast<std::uint32_t>(body.size());
    encode_fixed_header(header, out);
    out.insert(out.end(), body.begin(), body.end());
}

void encode_connect(const ConnectPacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.u8(packet.version);
    w.u8(packet.device_kind);
    w.str(packet.device_id);
    w.str(packet.uid);
    w.str(packet.token);
    w.u64(packet.connect_value);
    w.str(packet.client_key);
    append_packet(header_of(PacketType::Connect), body, out);
}

void encode_send(const SendPacket& packet, bool flag1, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.u8(packet.setting);
    w.u32(packet.client_seq);
    w.str(packet.client_msg_no);
    w.str(packet.channel_id);
    w.u8(packet.channel_type);
    w.u32(packet.extra32);
    w.str(packet.sign);
    if ((packet.setting & kSettingOptionalText) != 0) {
        w.str(packet.optional_text);
    }
    w.bytes(packet.payload);
    append_packet(header_of(PacketType::Send, flag1), body, out);
}

void encode_ack(const AckPacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.u64(packet.message_id);
    w.u32(packet.message_seq);
    append_packet(header_of(PacketType::Ack), body, out);
}

void encode_sub(const SubPacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.u8(packet.setting);
    w.str(packet.sub_no);
    w.str(packet.channel_id);
    w.u8(packet.channel_type);
    w.u8(static_cast<std::uint8_t>(packet.action));
    w.str(packet.param);
    append_packet(header_of(PacketType::Sub), body, out);
}

void encode_pingreq(Bytes& out) {
    encode_fixed_header(header_of(PacketType::Pingreq), out);
}

Decoded<ConnackPacket> decode_connack(const FixedHeader& header, ByteView body,
                                      std::uint8_t protocol_version) {
    Decoded<ConnackPacket> result;
    ConnackPacket& p = result.packet;
    copy_flags(header, p);
    ByteReader r(body);
    if (header.flag0) {
        p.extra_byte = r.u8();
    }
    p.leading_value = r.u64();
    p.reason = static_cast<ReasonCode>(r.u8());
    p.server_key = r.str();
    p.server_iv = r.str();
    if (protocol_version > 3) {
        p.trailing_value = r.u64();
    }
    result.ok = r.ok();
    return result;
}

Decoded<SendackPacket> decode_sendack(const FixedHeader&, ByteView body) {
    Decoded<SendackPacket> result;
    SendackPacket& p = result.packet;
    ByteReader r(body);
    p.message_id = r.u64();
    p.client_seq = r.u32();
    p.message_seq = r.u32();
    p.reason = static_cast<ReasonCode>(r.u8());
    result.ok = r.ok();
    return result;
}

Decoded<MessagePacket> decode_message(const FixedHeader& header, ByteView body) {
    Decoded<MessagePacket> result;
    MessagePacket& p = result.packet;
    copy_flags(header, p);
    ByteReader r(body);
    p.setting = r.u8();
    p.message_key = r.str();
    p.from_uid = r.str();
    p.channel_id = r.str();
    p.channel_type = r.u8();
    p.extra32 = r.u32();
    p.client_msg_no = r.str();
    p.message_id = r.u64();
    p.message_seq = r.u32();
    p.timestamp = r.u32();
    if ((p.setting & kSettingOptionalText) != 0) {
        p.optional_text = r.str();
    }
    p.payload = r.rest();
    result.ok = r.ok();
    return result;
}

Decoded<DisconnectPacket> decode_disconnect(const FixedHeader&, ByteView body) {
    Decoded<DisconnectPacket> result;
    ByteReader r(body);
    result.packet.reason = static_cast<ReasonCode>(r.u8());
    result.packet.reason_text = r.str();
    result.ok = r.ok();
    return result;
}

Decoded<SubackPacket> decode_suback(const FixedHeader&, ByteView body) {
    Decoded<SubackPacket> result;
    SubackPacket& p = result.packet;
    ByteReader r(body);
    p.sub_no = r.str();
    p.channel_id = r.str();
    p.channel_type = r.u8();
    p.action = r.u8();
    p.reason = static_cast<ReasonCode>(r.u8());
    result.ok = r.ok();
    return result;
}

Decoded<EventPacket> decode_event(const FixedHeader& header, ByteView body) {
    Decoded<EventPacket> result;
    EventPacket& p = result.packet;
    copy_flags(header, p);
    ByteReader r(body);
    p.id = r.str();
    p.type = r.str();
    p.number = r.u64();
    p.data = r.rest();
    result.ok = r.ok();
    return result;
}

}  // namespace qv::proto
