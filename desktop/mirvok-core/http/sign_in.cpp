/*
 * Carries out the steps of a sign-in against one `ApiClient`, which holds the base URL and session
 * that the steps share. Password and QR sign-in both end in `apply_login_response`, which stores
 * uid and token in the client; `fetch_user_profile` and `to_credentials` later read them back from
 * there. The QR path runs in order: `request_login_qrcode` yields the uuid, `poll_qr_login` is
 * called with it until it returns a code, and `login_with_auth_code` trades that code for a
 * session. Replies are checked before they become results, and the first failure ends an operation
 * with its text.
 */
#include "mirvok-core/http/sign_in.hpp"

#include <chrono>
#include <utility>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/http/group_path_segment.hpp"
#include "mirvok-core/http/request_utils.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/url.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member;
using payload::json_member_or_null;
using payload::json_string_field;

// Only the value is encoded; the name goes out as given, so pass names that need no encoding.
std::string query_pair(std::string_view name, std::string_view value) {
    return std::string(name) + "=" + form_urlencode(value);
}

// Carries the same three values that `request_login_qrcode` sends in its query, so both ways of
// signing in describe the device alike.
JsonValue device_block(std::string_view device_id) {
    JsonValue device = JsonValue::object();
    device["device_id"] = device_id;
    device["device_name"] = kDeviceName;
    device["device_model"] = kDeviceModel;
    return device;
}

// The captcha's numbers and images, then how they fit together.
expected<SliderCaptcha, std::string> read_captcha(const JsonValue& reply) {
    SliderCaptcha captcha;
    captcha.id = json_string_field(reply, "id");
    // Paired by index with `names` below; a new entry must go into both arrays at the same
    // position.
    std::uint32_t* const numbers[] = {&captcha.width, &captcha.height, &captcha.piece_width,
                                      &captcha.piece_height, &captcha.piece_y};
    const std::string_view names[] = {"width", "height", "piece_width", "piece_height", "piece_y"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        auto value = read_captcha_dimension(reply, names[i]);
        if (!value) {
            return unexpected(std::move(value.error()));
        }
        *numbers[i] = *value;
    }
    auto background = read_captcha_image(reply, "background");
    if (!background) {
        return unexpected(std::move(background.error()));
    }
    auto piece = read_captcha_image(reply, "piece");
    if (!piece) {
        return unexpected(std::move(piece.error()));
    }
    captcha.background = std::move(*background);
    captcha.piece = std::move(*piece);
    // The piece must be narrower than the background, which leaves it room to slide, and must fit
    // vertically: with height 200 and piece_height 50, piece_y may be at most 150. Each number is
    // at most 1000, so the sum cannot overflow.
    const bool consistent = !captcha.id.empty() && captcha.piece_width != 0 &&
                            captcha.piece_width < captcha.width && captcha.piece_height != 0 &&
                            captcha.piece_y + captcha.piece_height <= captcha.height;
    if (!consistent) {
        return unexpected(std::string(kCaptchaFormatText));
    }
    return captcha;
}

// Rounds down, so 1.9 ms gives 1; a negative span becomes 0 instead of wrapping to a huge unsigned
// value.
std::uint64_t whole_milliseconds(std::chrono::steady_clock::duration elapsed) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

// The status and the network flag are lost in the result. Operations that branch on them, such as
// `fetch_login_captcha` and `poll_qr_login`, call `request_json` directly.
expected<JsonValue, std::string> request_json_value(ApiClient& client, std::string_view path,
                                                    const std::optional<JsonValue>& body,
                                                    std::uint16_t timeout_ms) {
    auto response = client.request_json(path, body, kJsonPost, timeout_ms);
    if (!response) {
        return unexpected(std::move(response.error().message));
    }
    return parse_json_response(std::move(*response));
}

std::optional<std::string> usable_msg_text(const JsonValue& reply) {
    const JsonValue& msg = json_member_or_null(reply, "msg");
    if (!msg.is_string()) {
        return std::nullopt;
    }
    // For a string the search goes straight to the text filter, so "msg" gets the same checks as
    // the message of a refused reply. An object under "msg" was already turned away above.
    return extract_error_message(msg, 0);
}

expected<std::optional<SliderCaptcha>, std::string> fetch_login_captcha(ApiClient& client,
                                                                        std::string_view endpoint) {
    if (auto set = client.set_base_url(endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    auto response = client.request_json("user/captcha?purpose=login", std::nullopt, kJsonPost,
                                        kDefaultRequestTimeoutMs);
    if (!response) {
        return unexpected(std::move(response.error().message));
    }
    // Must come before `parse_json_response`, which would turn the 404 into an error text and
    // block sign-in on a line without this request.
    if (response->status == 404) {
        return std::optional<SliderCaptcha>();
    }
    auto reply = parse_json_response(std::move(*response));
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const JsonValue* required = json_member(*reply, "required");
    // A reply that does not say clearly whether a captcha is needed is an error, not "no captcha".
    if (required == nullptr || !required->is_boolean()) {
        return unexpected(std::string(kCaptchaFormatText));
    }
    if (!required->get<bool>()) {
        return std::optional<SliderCaptcha>();
    }
    auto captcha = read_captcha(*reply);
    if (!captcha) {
        return unexpected(std::move(captcha.error()));
    }
    return std::optional<SliderCaptcha>(std::move(*captcha));
}

expected<LoginIdentity, std::string> login_with_password(
    ApiClient& client, std::string_view endpoint, std::string_view username,
    std::string_view password, const std::optional<CaptchaAnswer>& captcha) {
    if (auto set = client.set_base_url(endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    // Obtained before the body is built; without a device id no sign-in request is sent.
    auto device_id = load_or_create_device_id();
    if (!device_id) {
        return unexpected(std::move(device_id.error()));
    }
    JsonValue body = JsonValue::object();
    body["username"] = username;
    body["password"] = password;
    body["flag"] = 2;
    body["device"] = device_block(*device_id);
    // Without an answer the member is left out of the body altogether, not sent as null.
    if (captcha) {
        JsonValue answer = JsonValue::object();
        answer["id"] = captcha->id;
        answer["x"] = captcha->x;
        body["captcha"] = std::move(answer);
    }
    auto reply = request_json_value(client, "user/login", body, kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return apply_login_response(client, *reply);
}

expected<LoginIdentity, std::string> apply_login_response(ApiClient& client,
                                                          const JsonValue& reply) {
    const JsonValue* data = json_member(reply, "data");
    // Both values come from the same object and are never mixed: {"data":{"uid":"u1"},"token":"t"}
    // is refused, because "data" is an object and holds no token.
    const JsonValue& fields = data != nullptr && data->is_object() ? *data : reply;
    std::string uid = json_string_field(fields, "uid");
    std::string token = json_string_field(fields, "token");
    // A 2xx reply can still be a refusal, so the server's own message is preferred. It is read
    // from the top level of the reply even when "data" was searched for the credentials.
    if (uid.empty() || token.empty()) {
        return unexpected(
            usable_msg_text(reply).value_or(std::string(kLoginMissingCredentialsText)));
    }
    std::string name = json_string_field(fields, "name");
    if (name.empty()) {
        name = uid;
    }
    // Reached only with both values present, so a refused reply never replaces the client's
    // session. The uid is not moved here because the returned identity still needs it.
    client.set_session(uid, std::move(token));
    return LoginIdentity{std::move(uid), std::move(name)};
}

expected<QrLoginTicket, std::string> request_login_qrcode(ApiClient& client,
                                                          std::string_view endpoint) {
    if (auto set = client.set_base_url(endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    auto device_id = load_or_create_device_id();
    if (!device_id) {
        return unexpected(std::move(device_id.error()));
    }
    // The device values travel in the query because this request has no body.
    const std::string path = "user/loginuuid?" + query_pair("device_id", *device_id) + "&" +
                             query_pair("device_name", kDeviceName) + "&" +
                             query_pair("device_model", kDeviceModel);
    auto reply = request_json_value(client, path, std::nullopt, kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    QrLoginTicket ticket{json_string_field(*reply, "uuid"), json_string_field(*reply, "qrcode")};
    // A code of exactly 1024 bytes passes, one of 1025 is refused.
    if (ticket.uuid.empty() || ticket.qrcode.empty() || ticket.qrcode.size() > kMaxQrCodeBytes) {
        return unexpected(std::string(kQrTicketInvalidText));
    }
    return ticket;
}

expected<QrPollState, std::string> poll_qr_login(ApiClient& client, std::string_view endpoint,
                                                 std::string_view uuid, bool already_scanned) {
    if (auto set = client.set_base_url(endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    // `already_scanned` changes only what is sent; the reply is read the same way in both cases.
    const std::string path = "user/loginstatus?" + query_pair("uuid", uuid) + "&" +
                             query_pair("known_status", already_scanned ? "scanned" : "waitScan");
    auto response = client.request_json(path, std::nullopt, kJsonPost, kQrPollTimeoutMs);
    if (!response) {
        // Only a network failure becomes a state the caller can poll past; other transport errors
        // end the QR sign-in with their text.
        if (response.error().network) {
            return QrNetworkError{};
        }
        return unexpected(std::move(response.error().message));
    }
    // Must precede `parse_json_response`, which would make an error of it. A 502 thus keeps the
    // polling alive, while a 404 ends it.
    if (response->status >= 500 && response->status <= 599) {
        return QrNetworkError{};
    }
    auto reply = parse_json_response(std::move(*response));
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    // A missing or unknown status matches none of the four names and falls through to the
    // invalid-status error.
    const auto status = json_as_string(json_member_or_null(*reply, "status"));
    if (status == "waitScan") {
        return QrWaiting{};
    }
    if (status == "scanned") {
        return QrScanned{};
    }
    if (status == "expired") {
        return QrExpired{};
    }
    if (status == "authed") {
        std::string code = json_string_field(*reply, "auth_code");
        // "authed" without a code is an error, because `login_with_auth_code` would have nothing
        // to exchange.
        if (code.empty()) {
            return unexpected(qr_login_missing_code_error());
        }
        return QrConfirmed{std::move(code)};
    }
    return unexpected(std::string(kQrStatusInvalidText));
}

expected<LoginIdentity, std::string> login_with_auth_code(ApiClient& client,
                                                          std::string_view endpoint,
                                                          std::string_view auth_code) {
    if (auto set = client.set_base_url(endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    // The code becomes part of the URL path, so it is converted first; if that is refused, nothing
    // is sent.
    auto segment = id_path_segment(auth_code, kInvalidApiUrlText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    // The empty object makes this a POST; `std::nullopt` would make it a GET.
    auto reply = request_json_value(client, "user/login_authcode/" + *segment + "?flag=2",
                                    JsonValue::object(), kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return apply_login_response(client, *reply);
}

expected<LoginIdentity, std::string> restore_session(ApiClient& client,
                                                     const SavedCredentials& credentials) {
    if (auto set = client.set_base_url(credentials.endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    // Must follow `set_base_url`, which clears the token, and precede the profile request, which
    // needs the uid and token.
    client.set_session(credentials.uid, credentials.token);
    auto profile = fetch_user_profile(client);
    if (profile) {
        return LoginIdentity{client.uid(), std::move(profile->name)};
    }
    // Tells a refused token from other failures. After a time-out, a 503 or a profile without a
    // name, the session stays open under the saved name.
    if (client.unauthorized()) {
        return unexpected(std::move(profile.error()));
    }
    return LoginIdentity{client.uid(), credentials.name.empty() ? client.uid() : credentials.name};
}

expected<JsonValue, std::string> fetch_user_record(ApiClient& client, std::string_view uid) {
    auto segment = id_path_segment(uid, kInvalidApiUrlText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return request_json_value(client, "users/" + *segment, std::nullopt, kDefaultRequestTimeoutMs);
}

// Asks for the client's own uid, so the session must be set first. Only the name is mandatory; a
// missing "short_no" or "sex" does not fail the profile.
expected<UserProfile, std::string> fetch_user_profile(ApiClient& client) {
    auto reply = fetch_user_record(client, client.uid());
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    UserProfile profile;
    profile.name = json_string_field(*reply, "name");
    if (profile.name.empty()) {
        return unexpected(std::string(kProfileInvalidText));
    }
    profile.short_no = json_string_field(*reply, "short_no");
    // Other values, for example 2, leave the field unset; the test also keeps the narrowing cast
    // below lossless.
    if (const auto sex = json_as_u64(json_member_or_null(*reply, "sex")); sex && *sex < 2) {
        profile.sex = static_cast<std::uint8_t>(*sex);
    }
    return profile;
}

expected<void, std::string> logout_session(ApiClient& client,
                                           const std::optional<std::string>& token_prefix) {
    // The test for an empty prefix matters: `starts_with` is true for an empty prefix, so without
    // it the notice would go out for whatever token the client holds.
    if (!token_prefix || token_prefix->empty() || !client.token().starts_with(*token_prefix)) {
        return {};
    }
    auto reply = request_json_value(client, "user/pc/session/logout", JsonValue::object(),
                                    kShortRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return {};
}

// Changes the client's base URL and so drops its token; do not pass the client of a running
// session.
expected<std::uint64_t, std::string> probe_line_latency(ApiClient& client,
                                                        std::string_view endpoint) {
    // Taken before the base URL is set, so that step counts towards the result as well.
    const auto start = std::chrono::steady_clock::now();
    if (auto set = client.set_base_url(endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    auto reply =
        request_json_value(client, "user/loginstatus", std::nullopt, kShortRequestTimeoutMs);
    // A refused or malformed reply gives its text, not a latency, even though the server answered.
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return whole_milliseconds(std::chrono::steady_clock::now() - start);
}

expected<SavedCredentials, std::string> to_credentials(const ApiClient& client) {
    // Checks both, since a client may have a base URL but no token, for instance after a failed
    // sign-in.
    if (!client.base_url() || client.token().empty()) {
        return unexpected(std::string(kSignInFirstText));
    }
    // The endpoint is saved as the parsed URL's own text, which `restore_session` later passes
    // back to `set_base_url`.
    return make_saved_credentials(client.base_url()->href(), client, std::string());
}

SavedCredentials make_saved_credentials(std::string endpoint, const ApiClient& client,
                                        std::string name) {
    return SavedCredentials{std::move(endpoint), client.uid(), std::move(name), client.token(),
                            std::nullopt};
}

expected<void, std::string> open_account_store(ApiClient& client, outbox::LocalCache& local) {
    auto store = open_account_sdk_store(local.cache);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    // The opened store is moved into the client; no handle to it stays here.
    client.attach_account_store(std::move(*store));
    return {};
}

}  // namespace mirvok::core
