#include "mirvok-core/http/account.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/http/retryable_error.hpp"
#include "mirvok-core/http/update_info.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/response_readers.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/url.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_member_or_null;

// These two paths carry a space as %20 rather than the form encoder's "+" (which it writes for
// nothing else).
std::string spaced_path_segment(std::string_view id) {
    std::string out;
    for (const char c : form_urlencode(id)) {
        if (c == '+') {
            out += "%20";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool is_dot_segment(std::string_view id) {
    return id == "." || id == "..";
}

expected<JsonValue, std::string> profile_change_body(const ProfileChange& change) {
    JsonValue body = JsonValue::object();
    if (const auto* name = std::get_if<ProfileNameChange>(&change)) {
        const std::string_view trimmed = utf8::trim(name->name);
        const std::size_t length = utf8::count(trimmed);
        if (length == 0 || length > kProfileNameLimit) {
            return unexpected(std::string(kInvalidProfileChangeText));
        }
        body["name"] = trimmed;
        return body;
    }
    const std::uint8_t sex = std::get<ProfileSexChange>(change).sex;
    if (sex > 1) {
        return unexpected(std::string(kInvalidProfileChangeText));
    }
    body["sex"] = std::to_string(sex);
    return body;
}

}  // namespace

expected<UserProfile, std::string> update_own_profile(ApiClient& client,
                                                      const ProfileChange& change) {
    auto body = profile_change_body(change);
    if (!body) {
        return unexpected(std::move(body.error()));
    }
    auto reply =
        request_json_retryable(client, "user/current", *body, kJsonPut, is_never_retryable_status);
    if (!reply) {
        return unexpected(std::move(reply.error().message));
    }
    return fetch_user_profile(client);
}

expected<FriendCandidate, std::string> fetch_contact_card(ApiClient& client, std::string_view uid) {
    const std::string_view trimmed = utf8::trim(uid);
    if (trimmed.empty() || trimmed.size() > kCardUidLimit || is_dot_segment(trimmed)) {
        return unexpected(std::string(kInvalidUserIdText));
    }
    auto reply = request_json_value(client, "users/" + spaced_path_segment(trimmed), std::nullopt,
                                    kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const auto name = json_as_string(json_member_or_null(*reply, "name"));
    if (!name || name->empty()) {
        return unexpected(std::string(kCardUnavailableText));
    }
    const auto vercode = json_as_string(json_member_or_null(*reply, "vercode"));
    return FriendCandidate{std::string(trimmed), std::string(*name),
                           std::string(vercode.value_or(""))};
}

expected<std::string, std::string> fetch_own_qrcode(ApiClient& client) {
    auto reply = request_json_value(client, "user/qrcode", std::nullopt, kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const auto data = json_as_string(json_member_or_null(*reply, "data"));
    if (!data || data->empty() || data->size() > kMaxQrCodeBytes) {
        return unexpected(std::string(kOwnQrInvalidText));
    }
    return std::string(*data);
}

expected<std::vector<LoginDevice>, std::string> fetch_login_devices(ApiClient& client) {
    auto reply = request_json_value(client, "user/devices", std::nullopt, kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    if (!reply->is_array()) {
        return unexpected(std::string(kDevicesInvalidText));
    }
    auto own = load_or_create_device_id();
    if (!own) {
        return unexpected(std::move(own.error()));
    }
    std::vector<LoginDevice> devices;
    for (const JsonValue& record : *reply) {
        if (auto device = parse_login_device(*own, record)) {
            devices.push_back(std::move(*device));
        }
    }
    std::stable_partition(devices.begin(), devices.end(),
                          [&](const LoginDevice& d) { return d.device_id == *own; });
    return devices;
}

expected<void, std::string> revoke_login_device(ApiClient& client, std::string_view device_id) {
    if (utf8::trim(device_id).empty() || is_dot_segment(device_id)) {
        return unexpected(std::string(kChooseOtherDeviceText));
    }
    auto own = load_or_create_device_id();
    if (!own) {
        return unexpected(std::move(own.error()));
    }
    // The id travels as given; blanks around it never make the own device another one.
    if (utf8::trim(device_id) == *own) {
        return unexpected(std::string(kChooseOtherDeviceText));
    }
    auto reply =
        request_json_retryable(client, "user/devices/" + spaced_path_segment(device_id),
                               JsonValue::object(), kJsonDelete, is_never_retryable_status);
    if (!reply) {
        return unexpected(network_error_text(std::move(reply.error().message)));
    }
    return {};
}

expected<std::optional<UpdateInfo>, std::string> check_app_update_for_line(ApiClient& client) {
    auto offer = check_app_update(client, kAppVersion);
    if (!offer) {
        return offer;
    }
    const bool test_line = client.base_url() && is_test_catalog_url(client.base_url()->href());
    if (*offer && !test_line) {
        (*offer)->sha512.reset();
    }
    return offer;
}

}  // namespace mirvok::core
