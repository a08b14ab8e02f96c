// The service's side of the packet codec, for fakes and tests: encoders of the packets the
// service sends and decoders of the packets the client sends. Wire layouts mirror the client's.
#pragma once

#include "proto/packets.hpp"

namespace qv::testing {

void encode_connack(const proto::ConnackPacket& packet, proto::Bytes& out);
void encode_sendack(const proto::SendackPacket& packet, proto::Bytes& out);
void encode_message(const proto::MessagePacket& packet, proto::Bytes& out);
void encode_disconnect(const proto::DisconnectPacket& packet, proto::Bytes& out);
void encode_suback(const proto::SubackPacket& packet, proto::Bytes& out);
void encode_event(const proto::EventPacket& packet, proto::Bytes& out);
void encode_pingresp(proto::Bytes& out);

struct ReceivedSend {
    proto::SendPacket packet;
    bool flag1 = false;
};

proto::Decoded<proto::ConnectPacket> decode_connect(proto::ByteView body);
proto::Decoded<ReceivedSend> decode_send(const proto::FixedHeader& header, proto::ByteView body);
proto::Decoded<proto::AckPacket> decode_ack(proto::ByteView body);
proto::Decoded<proto::SubPacket> decode_sub(proto::ByteView body);

}  // namespace qv::testing
