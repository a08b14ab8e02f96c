#include "proto/packets.hpp"

#include "proto/packet_layout.hpp"

namespace qv::proto {

bool ends_session(ReasonCode reason) {
    switch (reason) {
        case ReasonCode::AuthFailed:
        case ReasonCode::RelationshipForbids:
        case ReasonCode::SignedInElsewhere:
        case ReasonCode::NoSendPermission:
        case ReasonCode::SignInUnverifiable:
        case ReasonCode::ConversationBanned:
        case ReasonCode::ConnectionVerificationFailed:
        case ReasonCode::GroupDissolved:
        case ReasonCode::SenderMuted:
            return true;
        default:  // the other named reasons and every unnamed byte
            return false;
    }
}

void append_packet(FixedHeader header, const Bytes& body, Bytes& out) {
    header.remaining_length = static_cast<std::uint32_t>(body.size());
    encode_fixed_header(header, out);
    out.insert(out.end(), body.begin(), body.end());
}

void encode_connect(const ConnectPacket& packet, Bytes& out) {
    write_packet(header_of(PacketType::Connect), packet, out);
}

void encode_send(const SendPacket& packet, bool flag1, Bytes& out) {
    FixedHeader header = header_of(PacketType::Send);
    header.flag1 = flag1;
    write_packet(header, packet, out);
}

void encode_ack(const AckPacket& packet, Bytes& out) {
    write_packet(header_of(PacketType::Ack), packet, out);
}

void encode_sub(const SubPacket& packet, Bytes& out) {
    write_packet(header_of(PacketType::Sub), packet, out);
}

void encode_pingreq(Bytes& out) {
    encode_fixed_header(header_of(PacketType::Pingreq), out);
}

Decoded<ConnackPacket> decode_connack(const FixedHeader& header, ByteView body,
                                      std::uint8_t protocol_version) {
    return read_body<ConnackPacket>(header, body, protocol_version);
}

Decoded<SendackPacket> decode_sendack(const FixedHeader& header, ByteView body) {
    return read_body<SendackPacket>(header, body);
}

Decoded<MessagePacket> decode_message(const FixedHeader& header, ByteView body) {
    return read_body<MessagePacket>(header, body);
}

Decoded<DisconnectPacket> decode_disconnect(const FixedHeader& header, ByteView body) {
    return read_body<DisconnectPacket>(header, body);
}

Decoded<SubackPacket> decode_suback(const FixedHeader& header, ByteView body) {
    return read_body<SubackPacket>(header, body);
}

Decoded<EventPacket> decode_event(const FixedHeader& header, ByteView body) {
    return read_body<EventPacket>(header, body);
}

}  // namespace qv::proto
