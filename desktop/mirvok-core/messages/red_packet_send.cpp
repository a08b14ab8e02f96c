#include "mirvok-core/messages/red_packet_send.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/messages/red_packets.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_member_or_null;

constexpr std::size_t kPaymentPasswordDigits = 6;
// The reply's id is cut to this many characters before the id rule judges it.
constexpr std::size_t kReplyIdMaxChars = 128;

red_packet_send::Unconfirmed unconfirmed() {
    return {std::string(kRedPacketSendUnconfirmedText)};
}

bool follows_form_rules(const RedPacketSendRequest& r) {
    const bool person = r.target.kind == kPersonConversation;
    const bool normal = r.kind == RedPacketKind::Normal;
    const bool password_digits =
        r.payment_password.size() == kPaymentPasswordDigits &&
        std::ranges::all_of(r.payment_password, [](char c) { return c >= '0' && c <= '9'; });
    return !r.target.channel_id.empty() && !r.currency.currency_id.empty() &&
           (person || r.target.kind == kGroupConversation) && r.count >= 1 &&
           r.count <= kRedPacketMaxCount && r.amount < kRedPacketAmountLimit &&
           r.amount >= r.count && (!normal || r.amount % r.count == 0) &&
           (!person || (r.count == 1 && normal)) &&
           utf8::count(r.description) <= kRedPacketGreetingMaxChars &&
           !contains_nul_byte(r.description) && password_digits;
}

// Whole seconds since 1970, 0 before it.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point at) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

bool group_forbids_sending(const GroupProfile& group, std::uint64_t now_seconds) {
    const bool plain_role = group.role == kGroupRoleMember || group.role == kGroupRoleUnknown;
    return group.disbanded || group.quit || group.self_blacklisted ||
           group.mute_until > now_seconds || (group.all_muted && plain_role);
}

// The amount as a JSON number: "12.34" read back as a floating-point number, which the body
// writes in its shortest round-trip form (100 hundredths go as 1.0, never as the integer 1).
std::optional<JsonValue> amount_number(std::uint64_t amount) {
    auto number = parse_json_str(fmt::format("{}.{:02}", amount / 100, amount % 100));
    if (!number || !number->is_number_float()) {
        return std::nullopt;
    }
    return std::move(*number);
}

std::string_view greeting_of(const RedPacketSendRequest& request) {
    return request.description.empty() ? kDefaultRedPacketGreeting
                                       : std::string_view(request.description);
}

// JSON numbers compare by value: 5, 5.0 and 5e0 all equal a count of 5.
bool number_equals(const JsonValue& value, std::uint64_t expected_value) {
    if (value.is_number_float()) {
        return value.get<double>() == static_cast<double>(expected_value);
    }
    return payload::json_as_u64(value) == expected_value;
}

// The packet id the reply confirms for this request, or none.
std::optional<std::string> confirmed_packet_id(const ApiClient& client, const JsonValue& result,
                                               const RedPacketSendRequest& request) {
    const auto raw_id = json_as_string(json_member_or_null(result, "id")).value_or("");
    auto id = validate_red_packet_id(utf8::cut(raw_id, kReplyIdMaxChars));
    if (!id) {
        return std::nullopt;
    }
    const bool matches =
        json_as_string(json_member_or_null(result, "senderId")) == client.uid() &&
        json_as_string(json_member_or_null(result, "currencyId")) == request.currency.currency_id &&
        number_equals(json_member_or_null(result, "totalCount"), request.count);
    if (!matches) {
        return std::nullopt;
    }
    const auto amount = read_decimal_text(json_member_or_null(result, "totalAmount"));
    if (!amount || parse_amount_hundredths(*amount) != request.amount) {
        return std::nullopt;
    }
    return std::move(*id);
}

std::string packet_payload(const std::string& id, const RedPacketSendRequest& request) {
    JsonValue payload = JsonValue::object();
    payload["type"] = kRedPacketPayloadType;
    payload["red_packet_id"] = id;
    payload["red_packet_type"] = static_cast<std::uint8_t>(request.kind);
    payload["currency_symbol"] = request.currency.currency_label;
    payload["remark"] = greeting_of(request);
    payload["sender_name"] = request.sender_name;
    payload["status"] = 0;
    return compact_json_text(payload);
}

}  // namespace

std::optional<std::string> check_red_packet_request(ApiClient& client,
                                                    const RedPacketSendRequest& request,
                                                    const WallClock& now) {
    if (!has_https_base(client)) {
        return std::string(kRedPacketNeedsHttpsText);
    }
    if (!follows_form_rules(request)) {
        return std::string(kRedPacketFormText);
    }
    if (request.target.kind != kGroupConversation) {
        return std::nullopt;
    }
    auto group = fetch_group_profile(client, request.target);
    if (!group) {
        return std::move(group.error());
    }
    if (group_forbids_sending(*group, unix_seconds(now()))) {
        return std::string(kGroupForbidsRedPacketText);
    }
    return std::nullopt;
}

RedPacketSendOutcome send_red_packet(ApiClient& client, RedPacketSendRequest request) {
    auto amount = amount_number(request.amount);
    if (!amount) {
        return unconfirmed();
    }
    JsonValue body = JsonValue::object();
    body["currencyId"] = request.currency.currency_id;
    body["totalAmount"] = std::move(*amount);
    body["totalCount"] = request.count;
    body["redEnvelopeType"] = request.kind == RedPacketKind::Random ? "Random" : "Normal";
    body["redEnvelopeTarget"] = request.target.kind == kPersonConversation ? "User" : "Group";
    body["targetId"] = request.target.channel_id;
    body["description"] = greeting_of(request);
    body["paymentPassword"] = std::move(request.payment_password);
    auto response =
        client.request_json("payment/red-envelope/send", body, kJsonPost, kDefaultRequestTimeoutMs);
    if (!response) {
        return unconfirmed();
    }
    auto reply = parse_json_response(std::move(*response));
    if (!reply) {
        return unconfirmed();
    }
    const JsonValue& success = json_member_or_null(*reply, "success");
    if (success.is_boolean() && !success.get<bool>()) {
        return red_packet_send::Rejected{};
    }
    auto result = unwrap_payment_envelope(std::move(*reply));
    if (!result) {
        return unconfirmed();
    }
    const auto id = confirmed_packet_id(client, *result, request);
    if (!id) {
        return unconfirmed();
    }
    std::string preview = fmt::format("[红包] {}", greeting_of(request));
    std::string payload = packet_payload(*id, request);
    return red_packet_send::Sent{
        SentRedPacket{std::move(request.target), std::move(preview), std::move(payload)}};
}

}  // namespace mirvok::core
