/*
 * Plays the service end of the packet protocol without doing any I/O. receive buffers raw client
 * bytes, cuts them into frames and gives each to handle, which records it and appends an answer to
 * the caller's vector. A successful CONNECT sets keys_, which then serve to decrypt and check
 * SENDs and to encrypt pushed messages. The push methods only encode into a vector and leave the
 * peer's state unchanged.
 */
#include "testing/fake_realtime_peer.hpp"

#include "proto/message_sign.hpp"
#include "proto/payload_cipher.hpp"
#include "proto/random.hpp"
#include "testing/server_codec.hpp"

namespace qv::testing {

using proto::Bytes;
using proto::ByteView;
using proto::PacketType;

FakeRealtimePeer::FakeRealtimePeer(PeerScript script)
    : script_(std::move(script)), key_pair_(proto::generate_x25519_keypair()) {}

bool FakeRealtimePeer::receive(ByteView bytes, Bytes& out) {
    // Both endings are final: later bytes are neither buffered nor recorded.
    if (record_.malformed || hung_up_) {
        return false;
    }
    buffer_.append(bytes);
    for (;;) {
        // Tested on each pass because handle may just have hung up; frames behind that SEND in the
        // same read are not handled.
        if (hung_up_) {
            return false;
        }
        const proto::FrameResult next = buffer_.next_frame();
        // An incomplete frame stays in buffer_ until a later call brings the rest.
        if (next.status == proto::FrameStatus::need_more) {
            return true;
        }
        if (next.status == proto::FrameStatus::malformed) {
            record_.malformed = true;
            return false;
        }
        handle(next.frame, out);
    }
}

void FakeRealtimePeer::handle(const proto::Frame& frame, Bytes& out) {
    // Collected apart from out, so a silent peer can throw the answer away after recording the
    // packet.
    Bytes answer;
    switch (static_cast<PacketType>(frame.header.type)) {
        case PacketType::Connect:
            handle_connect(frame.body, answer);
            break;
        case PacketType::Send:
            handle_send(frame.header, frame.body, answer);
            break;
        case PacketType::Ack:
            // A body that does not decode is skipped without setting malformed, which stands for
            // broken framing only.
            if (const auto ack = decode_ack(frame.body); ack.ok) {
                record_.acks.push_back(ack.packet);
            }
            break;
        case PacketType::Pingreq:
            ++record_.pings;
            if (script_.answer_pings) {
                encode_pingresp(answer);
            }
            break;
        case PacketType::Sub:
            if (const auto sub = decode_sub(frame.body); sub.ok) {
                record_.subs.push_back(sub.packet);
                if (script_.answer_subs) {
                    encode_suback(
                        {sub.packet.sub_no, sub.packet.channel_id, sub.packet.channel_type,
                         static_cast<std::uint8_t>(sub.packet.action), proto::ReasonCode::Success},
                        answer);
                }
            }
            break;
        default:
            break;
    }
    if (!silent_) {
        out.insert(out.end(), answer.begin(), answer.end());
    }
}

void FakeRealtimePeer::handle_connect(ByteView body, Bytes& out) {
    const auto connect = decode_connect(body);
    if (!connect.ok) {
        return;
    }
    record_.connect = connect.packet;
    proto::ConnackPacket connack;
    connack.reason = script_.admit ? script_.admit(connect.packet) : script_.connack_reason;
    // A scripted key changes only what is announced; the session key below still comes from the
    // peer's own private key.
    connack.server_key =
        script_.server_key.value_or(proto::encode_public_key(key_pair_.public_key));
    connack.server_iv = proto::random_hex(8);
    if (connack.reason == proto::ReasonCode::Success) {
        // Agreement can fail on the client's key; keys_ then stays as it was, and the CONNACK goes
        // out with its reason unchanged.
        if (auto key = proto::agree_session_key(key_pair_.private_key, connect.packet.client_key)) {
            keys_ = {std::move(*key), connack.server_iv};
        }
    }
    // The client can derive this connection's key only from the CONNACK that follows, so an early
    // message it should read at once needs its own keys.
    for (const OutgoingMessage& early : script_.before_connack) {
        message(early, out);
    }
    encode_connack(connack, out);
}

void FakeRealtimePeer::handle_send(const proto::FixedHeader& header, ByteView body, Bytes& out) {
    const auto send = decode_send(header, body);
    if (!send.ok) {
        return;
    }
    ReceivedContent received;
    received.packet = send.packet.packet;
    received.flag1 = send.packet.flag1;
    // The result is recorded even when decryption fails, with decrypted false, so a test can look
    // at bad SENDs too.
    const proto::DecryptResult plain =
        proto::decrypt_payload(received.packet.payload, keys_.key, keys_.iv);
    received.decrypted = plain.ok;
    received.content = plain.plain;
    // Recomputes the sign over the packet as received, with the session key and IV, and compares
    // it with the one the client sent.
    received.sign_ok =
        proto::compute_sign(received.packet, keys_.key, keys_.iv) == received.packet.sign;
    if (script_.hang_up_on_send) {
        hung_up_ = true;
    } else if (script_.ack_sends) {
        const std::uint64_t id = next_message_id_++;
        // The sequence number follows the id: 1000 gives 1, 1001 gives 2.
        encode_sendack({id, received.packet.client_seq, static_cast<std::uint32_t>(id - 999),
                        script_.sendack_reason},
                       out);
    }
    // Comes last because it moves received away, and runs on every path above, so an
    // unacknowledged SEND is recorded as well.
    record_.sends.push_back(std::move(received));
}

void FakeRealtimePeer::message(const OutgoingMessage& message, Bytes& out) const {
    proto::MessagePacket packet;
    packet.flag0 = message.not_persisted;
    packet.setting = message.setting;
    packet.from_uid = message.from_uid;
    packet.channel_id = message.channel_id;
    packet.channel_type = message.channel_type;
    packet.client_msg_no = message.client_msg_no;
    packet.message_id = message.message_id;
    packet.message_seq = message.message_seq;
    packet.timestamp = message.timestamp;
    // Before a handshake keys_ is empty, so an encrypted push then depends on the message's own
    // keys.
    const SessionKeys& keys = message.keys ? *message.keys : keys_;
    packet.payload = message.encrypt ? proto::encrypt_payload(message.payload, keys.key, keys.iv)
                                     : message.payload;
    encode_message(packet, out);
}

void FakeRealtimePeer::event(const proto::EventPacket& event, Bytes& out) const {
    encode_event(event, out);
}

void FakeRealtimePeer::stream(OutgoingMessage message, std::span<const std::string> pieces,
                              Bytes& out) const {
    // The parameter is a copy, so setting the bit does not touch the caller's message.
    message.setting |= proto::kSettingStream;
    this->message(message, out);
    for (const std::string& piece : pieces) {
        // The events carry the message's client_msg_no as their id, which ties the pieces to it.
        encode_event({.id = message.client_msg_no, .type = "___TextMessageContent", .data = piece},
                     out);
    }
    encode_event({.id = message.client_msg_no, .type = "___TextMessageEnd", .data = {}}, out);
}

// Only encodes the packet; the peer goes on accepting bytes afterwards.
void FakeRealtimePeer::disconnect(proto::ReasonCode reason, Bytes& out) const {
    encode_disconnect({reason, {}}, out);
}

// Takes its ids from the caller and leaves next_message_id_ alone, so automatic numbering is
// unaffected.
void FakeRealtimePeer::sendack(std::uint32_t client_seq, std::uint64_t message_id,
                               std::uint32_t message_seq, proto::ReasonCode reason,
                               Bytes& out) const {
    encode_sendack({message_id, client_seq, message_seq, reason}, out);
}

}  // namespace qv::testing
