/*
 * Thin wrappers over the client's own packet code: encoders hand a packet and its type or header
 * to write_packet, decoders run read_body over a body whose fixed header the caller has already
 * split off. Since both sides share that code, a change of a layout there changes these fakes too.
 */
#include "testing/server_codec.hpp"

#include "proto/packet_layout.hpp"

namespace qv::testing {

using proto::Bytes;
using proto::ByteView;
using proto::Decoded;
using proto::FixedHeader;
using proto::header_of;
using proto::PacketType;
using proto::read_body;
using proto::write_packet;

void encode_connack(const proto::ConnackPacket& packet, Bytes& out) {
    // Only flag0 of a CONNACK header reaches the wire; the service speaks version 5.
    write_packet(PacketType::Connack, packet, out, proto::kProtocolVersion);
}

void encode_sendack(const proto::SendackPacket& packet, Bytes& out) {
    // header_of sees only the type, so nothing in the packet can influence this header.
    write_packet(header_of(PacketType::Sendack), packet, out);
}

void encode_message(const proto::MessagePacket& packet, Bytes& out) {
    write_packet(PacketType::Message, packet, out);
}

void encode_disconnect(const proto::DisconnectPacket& packet, Bytes& out) {
    write_packet(header_of(PacketType::Disconnect), packet, out);
}

void encode_suback(const proto::SubackPacket& packet, Bytes& out) {
    write_packet(header_of(PacketType::Suback), packet, out);
}

void encode_event(const proto::EventPacket& packet, Bytes& out) {
    write_packet(PacketType::Event, packet, out);
}

void encode_pingresp(Bytes& out) {
    // A PINGRESP is the fixed header alone, without a body.
    proto::encode_fixed_header(header_of(PacketType::Pingresp), out);
}

Decoded<proto::ConnectPacket> decode_connect(ByteView body) {
    return read_body<proto::ConnectPacket>({}, body);
}

Decoded<ReceivedSend> decode_send(const FixedHeader& header, ByteView body) {
    auto send = read_body<proto::SendPacket>(header, body);
    // flag1 stands in the header, not the body, so it is carried along here. The packet is
    // returned even when ok is false; check ok before using it.
    return {{std::move(send.packet), header.flag1}, send.ok};
}

Decoded<proto::AckPacket> decode_ack(ByteView body) {
    return read_body<proto::AckPacket>({}, body);
}

Decoded<proto::SubPacket> decode_sub(ByteView body) {
    return read_body<proto::SubPacket>({}, body);
}

}  // namespace qv::testing
