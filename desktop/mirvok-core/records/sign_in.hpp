// The records of signing in: the slider captcha the service asks for before a password sign-in,
// the real-time endpoint and identity it answers with, a signed-in device and the states of a QR
// sign-in.
//
// `ImEndpoint` holds a token: its GoogleTest printer names the record and nothing else.
// Fields keep the order of the service's records.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "mirvok/message_detail.hpp"

namespace mirvok::core {

// The slider captcha the service asks for before a password sign-in.
struct SliderCaptcha {
    std::string id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t piece_width = 0;
    std::uint32_t piece_height = 0;
    std::uint32_t piece_y = 0;
    Bytes background;
    Bytes piece;
    bool operator==(const SliderCaptcha&) const = default;
};

// Where and as whom the real-time connection signs in. `tcp_port` is 0 exactly when `tcp_host`
// is empty, and there is a TCP line or at least one WebSocket address ("wss" before "ws").
struct ImEndpoint {
    std::string tcp_host;
    std::vector<std::string> ws_urls;
    std::string uid;
    std::string token;
    std::string device_id;
    std::uint16_t tcp_port = 0;
    bool operator==(const ImEndpoint&) const = default;
};
void PrintTo(const ImEndpoint& endpoint, std::ostream* os);

struct LoginDevice {
    std::string device_id;
    std::string device_name;
    std::string device_model;
    std::string last_login;
    bool is_current = false;
    bool can_revoke = false;
    bool operator==(const LoginDevice&) const = default;
};

// The state of a QR sign-in.
namespace qr_login {
struct Issued {
    std::string qr_token;
    std::string qr_text;
    bool operator==(const Issued&) const = default;
};
struct Waiting {
    bool operator==(const Waiting&) const = default;
};
struct Scanned {
    bool operator==(const Scanned&) const = default;
};
struct NetworkError {
    bool operator==(const NetworkError&) const = default;
};
struct Confirmed {
    std::string auth_code;
    bool operator==(const Confirmed&) const = default;
};
struct Expired {
    bool operator==(const Expired&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
}  // namespace qr_login
using QrLoginStatus =
    std::variant<qr_login::Issued, qr_login::Waiting, qr_login::Scanned, qr_login::NetworkError,
                 qr_login::Confirmed, qr_login::Expired, qr_login::Failed>;

}  // namespace mirvok::core
