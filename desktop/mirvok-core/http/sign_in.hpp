// The requests that open, restore, check or end a signed-in session on a server line: the
// slider captcha, sign-in by password, by QR code (ticket, one poll, the authorisation code),
// restoring a saved session (offline too), the own profile, the sign-out notice and the line's
// latency probe; the conversion of a signed-in client into the saved sign-in record; and the
// attaching of the signed-in account's store to the client.
//
// Every operation that takes an endpoint first makes it the client's base URL, which clears the
// token: a sign-in starts signed out, and a failed one leaves the new base URL and no token.
// Every sign-in sends this installation's device id. Failures are one text for the user; nothing
// is retried.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kDeviceName = "MIRVOK Windows";
inline constexpr std::string_view kDeviceModel = "Windows";

inline constexpr std::string_view kCaptchaFormatText = "滑块验证响应格式有误";
inline constexpr std::string_view kLoginMissingCredentialsText = "登录响应缺少凭据";
inline constexpr std::string_view kQrTicketInvalidText = "扫码登录二维码响应无效";
inline constexpr std::string_view kQrStatusInvalidText = "扫码登录状态响应无效";
inline constexpr std::string_view kProfileInvalidText = "个人资料响应无效";

inline constexpr std::uint16_t kQrPollTimeoutMs = 15000;
inline constexpr std::uint16_t kShortRequestTimeoutMs = 1500;
inline constexpr std::size_t kMaxQrCodeBytes = 1024;

struct LoginIdentity {
    std::string uid;
    std::string name;  // the server's name, else the uid
    bool operator==(const LoginIdentity&) const = default;
};

struct UserProfile {
    std::string name;  // never empty
    std::string short_no;
    std::optional<std::uint8_t> sex;  // 0 or 1 when the server sent one of them
    bool operator==(const UserProfile&) const = default;
};

// The user's answer to a slider captcha: its id and the chosen horizontal offset.
struct CaptchaAnswer {
    std::string id;
    std::uint16_t x = 0;
};

struct QrLoginTicket {
    std::string uuid;    // not empty
    std::string qrcode;  // 1 to 1024 bytes
    bool operator==(const QrLoginTicket&) const = default;
};

struct QrWaiting {
    bool operator==(const QrWaiting&) const = default;
};
struct QrScanned {
    bool operator==(const QrScanned&) const = default;
};
// The poll did not get through (network, time-out or a 5xx); the caller polls again.
struct QrNetworkError {
    bool operator==(const QrNetworkError&) const = default;
};
struct QrConfirmed {
    std::string auth_code;
    bool operator==(const QrConfirmed&) const = default;
};
struct QrExpired {
    bool operator==(const QrExpired&) const = default;
};
using QrPollState = std::variant<QrWaiting, QrScanned, QrNetworkError, QrConfirmed, QrExpired>;

// A GET without body, else a POST of the JSON body; the reply read as data or one text.
expected<JsonValue, std::string> request_json_value(ApiClient& client, std::string_view path,
                                                    const std::optional<JsonValue>& body,
                                                    std::uint16_t timeout_ms);

// The reply's top-level "msg" text when the filter of server messages lets it through.
std::optional<std::string> usable_msg_text(const JsonValue& reply);

// None when the line asks for no captcha (also a 404).
expected<std::optional<SliderCaptcha>, std::string> fetch_login_captcha(ApiClient& client,
                                                                        std::string_view endpoint);

expected<LoginIdentity, std::string> login_with_password(
    ApiClient& client, std::string_view endpoint, std::string_view username,
    std::string_view password, const std::optional<CaptchaAnswer>& captcha);

// Takes uid and token from the reply's "data" object, else from the reply itself. Without both,
// the reply's "msg" when it reads as a message for the user, else "登录响应缺少凭据".
expected<LoginIdentity, std::string> apply_login_response(ApiClient& client,
                                                          const JsonValue& reply);

expected<QrLoginTicket, std::string> request_login_qrcode(ApiClient& client,
                                                          std::string_view endpoint);

// Exactly one request; the caller sets the rhythm.
expected<QrPollState, std::string> poll_qr_login(ApiClient& client, std::string_view endpoint,
                                                 std::string_view uuid, bool already_scanned);

expected<LoginIdentity, std::string> login_with_auth_code(ApiClient& client,
                                                          std::string_view endpoint,
                                                          std::string_view auth_code);

// Takes the record's session and asks for the own profile. Only a refusal of the token (401,
// `unauthorized` set) fails; without the server the session opens with the saved name (else
// the uid).
expected<LoginIdentity, std::string> restore_session(ApiClient& client,
                                                     const SavedCredentials& credentials);

// GET users/{uid}: the user's record; a uid of "", "." or ".." gives "API 地址无效" unsent.
expected<JsonValue, std::string> fetch_user_record(ApiClient& client, std::string_view uid);

expected<UserProfile, std::string> fetch_user_profile(ApiClient& client);

// Sends the notice only for a token with the desktop-session prefix (a program setting);
// without a prefix, or for another token, nothing is sent and the result is success.
expected<void, std::string> logout_session(ApiClient& client,
                                           const std::optional<std::string>& token_prefix);

// Whole milliseconds from before the request to its 2xx reply; the probe carries no token.
expected<std::uint64_t, std::string> probe_line_latency(ApiClient& client,
                                                        std::string_view endpoint);

// The signed-in session as a record with an empty name; "请先登录" without base URL or token.
expected<SavedCredentials, std::string> to_credentials(const ApiClient& client);
// The record with the client's uid and token and no cache endpoint.
SavedCredentials make_saved_credentials(std::string endpoint, const ApiClient& client,
                                        std::string name);

// Opens a store of the client's own on the account's store file beside the cache and attaches
// it, closing the one attached before. On failure the client keeps the store it had.
expected<void, std::string> open_account_store(ApiClient& client, outbox::LocalCache& local);

}  // namespace mirvok::core
