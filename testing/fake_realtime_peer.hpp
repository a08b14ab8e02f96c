// The service's side of one real-time connection, independent of how its bytes are carried.
//
// It answers CONNECT with a CONNACK of the scripted reason (with its own X25519 key pair and a
// random IV, or a scripted server key), preceded by any scripted early messages, acknowledges SENDs
// (or not), answers PINGREQ and SUB, and records everything the client sent, decrypting SEND
// payloads and checking their sign. Pushes (messages, events, text streams, DISCONNECT) encrypt
// with the agreed key. Answers and pushes are appended to a byte vector that the carriage writes
// out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "proto/frame.hpp"
#include "proto/key_agreement.hpp"
#include "proto/packets.hpp"

namespace qv::testing {

// A payload key and IV as the handshake agrees them; empty before it.
struct SessionKeys {
    std::string key;
    std::string iv;
};

struct OutgoingMessage {
    std::string from_uid = "u-peer";
    std::string channel_id = "c-1";
    std::uint8_t channel_type = 1;
    std::uint64_t message_id = 1;
    std::uint32_t message_seq = 1;
    std::uint32_t timestamp = 1'700'000'000;
    std::string client_msg_no = "00112233445566778899aabbccddeeff";
    std::uint8_t setting = 0;
    bool not_persisted = false;
    std::string payload{};              // plain text, encrypted on the way out
    bool encrypt = true;                // false: `payload` goes out as it is
    std::optional<SessionKeys> keys{};  // encrypts with these instead of the connection's
};

struct PeerScript {
    proto::ReasonCode connack_reason = proto::ReasonCode::Success;
    std::optional<std::string> server_key{};  // sent instead of the peer's own public key
    bool ack_sends = true;
    // Ends the connection on a SEND, recorded and unacknowledged: a line that broke under it.
    bool hang_up_on_send = false;
    proto::ReasonCode sendack_reason = proto::ReasonCode::Success;
    bool answer_pings = true;
    bool answer_subs = true;
    // Sent in answer to CONNECT just before the CONNACK (encrypted with their own `keys`, since
    // this connection has none yet).
    std::vector<OutgoingMessage> before_connack{};
    // When set, decides the CONNACK's reason from the CONNECT instead of `connack_reason`.
    std::function<proto::ReasonCode(const proto::ConnectPacket&)> admit{};
};

struct ReceivedContent {
    proto::SendPacket packet;
    bool flag1 = false;
    std::string content;  // decrypted payload
    bool decrypted = false;
    bool sign_ok = false;
};

struct PeerRecord {
    std::optional<proto::ConnectPacket> connect;
    std::vector<ReceivedContent> sends;
    std::vector<proto::AckPacket> acks;
    std::vector<proto::SubPacket> subs;
    std::size_t pings = 0;
    bool malformed = false;
};

class FakeRealtimePeer {
  public:
    explicit FakeRealtimePeer(PeerScript script = {});

    // Takes bytes from the client and appends the answers to `out`. False once the stream
    // is malformed or the script hangs up (the carriage then drops the connection).
    bool receive(proto::ByteView bytes, proto::Bytes& out);
    // Records but answers nothing from now on.
    void go_silent() { silent_ = true; }

    void message(const OutgoingMessage& message, proto::Bytes& out) const;
    void event(const proto::EventPacket& event, proto::Bytes& out) const;
    // The stream's MESSAGE (setting bit 0x02), one content event per piece, then the end event.
    void stream(OutgoingMessage message, std::span<const std::string> pieces,
                proto::Bytes& out) const;
    void disconnect(proto::ReasonCode reason, proto::Bytes& out) const;
    // An acknowledgement of the client's send `client_seq`, whenever the test wants it.
    void sendack(std::uint32_t client_seq, std::uint64_t message_id, std::uint32_t message_seq,
                 proto::ReasonCode reason, proto::Bytes& out) const;

    const PeerRecord& record() const { return record_; }
    bool handshaken() const { return !keys_.key.empty(); }
    const SessionKeys& keys() const { return keys_; }

  private:
    void handle(const proto::Frame& frame, proto::Bytes& out);
    void handle_connect(proto::ByteView body, proto::Bytes& out);
    void handle_send(const proto::FixedHeader& header, proto::ByteView body, proto::Bytes& out);

    PeerScript script_;
    proto::KeyPair key_pair_;
    proto::FrameBuffer buffer_;
    PeerRecord record_;
    SessionKeys keys_;
    std::uint64_t next_message_id_ = 1000;
    bool silent_ = false;
    bool hung_up_ = false;
};

}  // namespace qv::testing
