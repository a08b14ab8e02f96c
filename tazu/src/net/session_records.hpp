// The session's options and the records it hands to its callbacks. Records passed to a callback
// are valid only during the call; a receiver copies what it keeps.
#pragma once

#include <cstdint>
#include <string>

namespace qv::net {

enum class SessionState : std::uint32_t {
    Idle = 0,
    Connecting = 1,
    Handshaking = 2,
    Connected = 3,
    Reconnecting = 4,
    Closed = 5,
};

struct SessionOptions {
    std::string host;
    std::uint16_t port = 0;
    std::string uid;
    std::string token;
    std::string device_id;
    std::uint8_t device_kind = 0;
    std::int64_t connect_value = 0;
};

// Timestamps are the MESSAGE's unsigned 32-bit seconds, widened without sign extension.
struct IncomingMessage {
    std::string from_uid;
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::uint64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::string payload;  // decrypted, usually JSON
    bool setting_bit7 = false;
    std::string client_msg_no;
    std::int64_t timestamp = 0;
    bool stream = false;
    bool setting_bit5 = false;
    bool not_persisted = false;
};

struct IncomingGameMessage {
    std::string from_uid;
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::uint64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::string action;
    std::string data;
    std::int32_t schema_version = 1;
    bool setting_bit7 = false;
    std::string client_msg_no;
    std::int64_t timestamp = 0;
};

struct IncomingCmd {
    std::string from_uid;
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::uint64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::string cmd;
    std::string param;
    std::string sign;
    std::string client_msg_no;
    std::int64_t timestamp = 0;
};

struct SendResult {
    std::uint32_t client_seq = 0;
    std::uint64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::uint8_t reason = 0;  // qv::proto::ReasonCode

    friend bool operator==(const SendResult&, const SendResult&) = default;
};

struct SubResult {
    std::string channel_id;
    std::uint8_t channel_type = 0;
    bool subscribe = false;  // false for an unsubscribe request
    std::uint8_t reason = 0;

    friend bool operator==(const SubResult&, const SubResult&) = default;
};

}  // namespace qv::net
