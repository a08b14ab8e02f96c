// Packet bodies of protocol version 5, field by field in wire order.
//
// Encoders append a whole packet (fixed header, then body) and throw std::length_error when a
// text exceeds 32,767 bytes, leaving `out` as it was. Decoders read one body and report ok only
// when every field was present; on failure the fields read so far are kept (a failed CONNACK
// still tells its reason) but must not be used as a packet.
#pragma once

#include <cstdint>
#include <string>

#include "proto/byte_io.hpp"
#include "proto/frame.hpp"

namespace qv::proto {

inline constexpr std::uint8_t kProtocolVersion = 5;

// One-byte reason of CONNACK, SENDACK, SUBACK and DISCONNECT. Any byte may arrive; the names
// cover the values the service defines.
enum class ReasonCode : std::uint8_t {
    LocalFailure = 0,
    Success = 1,
    AuthFailed = 2,
    NotMemberOrFriend = 3,
    RelationshipForbids = 4,
    ConversationMissing = 5,
    ConnectionLost = 7,
    VerificationFailed = 8,
    ContentUnparsable = 9,
    ForwardFailed = 10,
    ConversationForbidsSending = 11,
    SignedInElsewhere = 12,
    NoSendPermission = 13,
    SignInUnverifiable = 14,
    ServiceUnavailable = 15,
    InvalidConversationId = 16,
    ConversationBanned = 19,
    MessageUnsupported = 20,
    ConnectionVerificationFailed = 21,
    TooManyRequests = 22,
    ConversationUnsupported = 23,
    GroupDissolved = 24,
    SenderMuted = 25,
};

// Reasons that end the session instead of reconnecting when a CONNACK or DISCONNECT brings them.
bool ends_session(ReasonCode reason);

enum class SubAction : std::uint8_t { subscribe = 0, unsubscribe = 1 };

inline constexpr std::uint8_t kSettingBit7 = 0x80;
inline constexpr std::uint8_t kSettingBit5 = 0x20;
inline constexpr std::uint8_t kSettingOptionalText = 0x08;
inline constexpr std::uint8_t kSettingStream = 0x02;

struct ConnectPacket {
    std::uint8_t version = kProtocolVersion;
    std::uint8_t device_kind = 0;
    std::string device_id;
    std::string uid;
    std::string token;
    std::uint64_t connect_value = 0;
    std::string client_key;  // Base64 of the client's X25519 public key
};

struct ConnackPacket {
    bool flag0 = false, flag1 = false, flag2 = false, flag3 = false;
    std::uint8_t extra_byte = 0;  // present only when flag0 is set
    std::uint64_t leading_value = 0;
    ReasonCode reason = ReasonCode::LocalFailure;
    std::string server_key;
    std::string server_iv;
    std::uint64_t trailing_value = 0;  // present from protocol version 4 on
};

struct SendPacket {
    std::uint8_t setting = 0;
    std::uint32_t client_seq = 0;
    std::string client_msg_no;
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::uint32_t extra32 = 0;
    std::string sign;
    std::string optional_text;  // written only when setting has kSettingOptionalText
    std::string payload;        // encrypted content as Base64 text
};

struct SendackPacket {
    std::uint64_t message_id = 0;
    std::uint32_t client_seq = 0;
    std::uint32_t message_seq = 0;
    ReasonCode reason = ReasonCode::LocalFailure;
};

struct MessagePacket {
    bool flag0 = false, flag1 = false, flag2 = false, flag3 = false;
    std::uint8_t setting = 0;
    std::string message_key;
    std::string from_uid;
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::uint32_t extra32 = 0;
    std::string client_msg_no;
    std::uint64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::uint32_t timestamp = 0;
    std::string optional_text;  // present only when setting has kSettingOptionalText
    std::string payload;        // encrypted content as Base64 text

    bool not_persisted() const { return flag0; }
    bool setting_bit7() const { return (setting & kSettingBit7) != 0; }
    bool setting_bit5() const { return (setting & kSettingBit5) != 0; }
    bool stream() const { return (setting & kSettingStream) != 0; }
};

struct AckPacket {
    std::uint64_t message_id = 0;
    std::uint32_t message_seq = 0;
};

struct DisconnectPacket {
    ReasonCode reason = ReasonCode::LocalFailure;
    std::string reason_text;
};

struct SubPacket {
    std::uint8_t setting = 0;
    std::string sub_no;
    std::string channel_id;
    std::uint8_t channel_type = 0;
    SubAction action = SubAction::subscribe;
    std::string param;
};

struct SubackPacket {
    std::string sub_no;
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::uint8_t action = 0;
    ReasonCode reason = ReasonCode::LocalFailure;
};

struct EventPacket {
    bool flag0 = false, flag1 = false, flag2 = false, flag3 = false;
    std::string id;
    std::string type;
    std::uint64_t number = 0;
    std::string data;  // not encrypted
};

template <class Packet>
struct Decoded {
    Packet packet;
    bool ok = false;
};

void encode_connect(const ConnectPacket& packet, Bytes& out);
// `flag1` marks content, text and game sends; command sends leave it clear.
void encode_send(const SendPacket& packet, bool flag1, Bytes& out);
void encode_ack(const AckPacket& packet, Bytes& out);
void encode_sub(const SubPacket& packet, Bytes& out);
void encode_pingreq(Bytes& out);

Decoded<ConnackPacket> decode_connack(const FixedHeader& header, ByteView body,
                                      std::uint8_t protocol_version);
Decoded<SendackPacket> decode_sendack(const FixedHeader& header, ByteView body);
Decoded<MessagePacket> decode_message(const FixedHeader& header, ByteView body);
Decoded<DisconnectPacket> decode_disconnect(const FixedHeader& header, ByteView body);
Decoded<SubackPacket> decode_suback(const FixedHeader& header, ByteView body);
Decoded<EventPacket> decode_event(const FixedHeader& header, ByteView body);

// Writes the fixed header for a body built separately, then the body. Shared by every encoder
// (and by the test server's encoders of the other direction).
void append_packet(FixedHeader header, const Bytes& body, Bytes& out);

}  // namespace qv::proto
