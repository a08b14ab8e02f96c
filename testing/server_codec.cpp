#include "testing/server_codec.hpp"

namespace qv::testing {

using proto::ByteReader;
using proto::Bytes;
using proto::ByteView;
using proto::ByteWriter;
using proto::Decoded;
using proto::FixedHeader;
using proto::PacketType;

namespace {

template <class Packet>
FixedHeader header_with_flags(PacketType type, const Packet& packet) {
    FixedHeader header;
    header.type = static_cast<std::uint8_t>(type);
    header.flag0 = packet.flag0;
    header.flag1 = packet.flag1;
    header.flag2 = packet.flag2;
    header.flag3 = packet.flag3;
    return header;
}

FixedHeader plain_header(PacketType type) {
    FixedHeader header;
    header.type = static_cast<std::uint8_t>(type);
    return header;
}

std::uint8_t reason_byte(proto::ReasonCode reason) {
    return static_cast<std::uint8_t>(reason);
}

}  // namespace

void encode_connack(const proto::ConnackPacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    if (packet.flag0) {
        w.u8(packet.extra_byte);
    }
    w.u64(packet.leading_value);
    w.u8(reason_byte(packet.reason));
    w.str(packet.server_key);
    w.str(packet.server_iv);
    w.u64(packet.trailing_value);
    proto::append_packet(header_with_flags(PacketType::Connack, packet), body, out);
}

void encode_sendack(const proto::SendackPacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.u64(packet.message_id);
    w.u32(packet.client_seq);
    w.u32(packet.message_seq);
    w.u8(reason_byte(packet.reason));
    proto::append_packet(plain_header(PacketType::Sendack), body, out);
}

void encode_message(const proto::MessagePacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.u8(packet.setting);
    w.str(packet.message_key);
    w.str(packet.from_uid);
    w.str(packet.channel_id);
    w.u8(packet.channel_type);
    w.u32(packet.extra32);
    w.str(packet.client_msg_no);
    w.u64(packet.message_id);
    w.u32(packet.message_seq);
    w.u32(packet.timestamp);
    if ((packet.setting & proto::kSettingOptionalText) != 0) {
        w.str(packet.optional_text);
    }
    w.bytes(packet.payload);
    proto::append_packet(header_with_flags(PacketType::Message, packet), body, out);
}

void encode_disconnect(const proto::DisconnectPacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.u8(reason_byte(packet.reason));
    w.str(packet.reason_text);
    proto::append_packet(plain_header(PacketType::Disconnect), body, out);
}

void encode_suback(const proto::SubackPacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.str(packet.sub_no);
    w.str(packet.channel_id);
    w.u8(packet.channel_type);
    w.u8(packet.action);
    w.u8(reason_byte(packet.reason));
    proto::append_packet(plain_header(PacketType::Suback), body, out);
}

void encode_event(const proto::EventPacket& packet, Bytes& out) {
    Bytes body;
    ByteWriter w(body);
    w.str(packet.id);
    w.str(packet.type);
    w.u64(packet.number);
    w.bytes(packet.data);
    proto::append_packet(header_with_flags(PacketType::Event, packet), body, out);
}

void encode_pingresp(Bytes& out) {
    proto::encode_fixed_header(plain_header(PacketType::Pingresp), out);
}

Decoded<proto::ConnectPacket> decode_connect(ByteView body) {
    Decoded<proto::ConnectPacket> result;
    auto& p = result.packet;
    ByteReader r(body);
    p.version = r.u8();
    p.device_kind = r.u8();
    p.device_id = r.str();
    p.uid = r.str();
    p.token = r.str();
    p.connect_value = r.u64();
    p.client_key = r.str();
    result.ok = r.ok();
    return result;
}

Decoded<ReceivedSend> decode_send(const FixedHeader& header, ByteView body) {
    Decoded<ReceivedSend> result;
    result.packet.flag1 = header.flag1;
    auto& p = result.packet.packet;
    ByteReader r(body);
    p.setting = r.u8();
    p.client_seq = r.u32();
    p.client_msg_no = r.str();
    p.channel_id = r.str();
    p.channel_type = r.u8();
    p.extra32 = r.u32();
    p.sign = r.str();
    if ((p.setting & proto::kSettingOptionalText) != 0) {
        p.optional_text = r.str();
    }
    p.payload = r.rest();
    result.ok = r.ok();
    return result;
}

Decoded<proto::AckPacket> decode_ack(ByteView body) {
    Decoded<proto::AckPacket> result;
    ByteReader r(body);
    result.packet.message_id = r.u64();
    result.packet.message_seq = r.u32();
    result.ok = r.ok();
    return result;
}

Decoded<proto::SubPacket> decode_sub(ByteView body) {
    Decoded<proto::SubPacket> result;
    auto& p = result.packet;
    ByteReader r(body);
    p.setting = r.u8();
    p.sub_no = r.str();
    p.channel_id = r.str();
    p.channel_type = r.u8();
    p.action = static_cast<proto::SubAction>(r.u8());
    p.param = r.str();
    result.ok = r.ok();
    return result;
}

}  // namespace qv::testing
