#include "mirvok-core/messages/red_packets.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-core/directory/json_requests.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/payload/json_fields.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_member_or_null;
using payload::json_string_truncated;

}  // namespace

expected<JsonValue, std::string> unwrap_payment_envelope(JsonValue reply) {
    const JsonValue& success = json_member_or_null(reply, "success");
    if (success.is_boolean() && !success.get<bool>()) {
        return unexpected(std::string(kPaymentRefusedText));
    }
    if (const auto result = reply.is_object() ? reply.find("result") : reply.end();
        result != reply.end()) {
        if (success.is_boolean() && success.get<bool>() &&
            (result->is_object() || result->is_array())) {
            return std::move(*result);
        }
        return unexpected(std::string(kPaymentIncompleteText));
    }
    if (reply.is_object() || reply.is_array()) {
        return reply;
    }
    return unexpected(std::string(kPaymentIncompleteText));
}

expected<std::string, std::string> validate_red_packet_id(std::string_view id) {
    const bool valid =
        !id.empty() && id.size() <= kRedPacketIdMaxBytes && std::ranges::all_of(id, [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
        });
    if (!valid) {
        return unexpected(std::string(kInvalidRedPacketIdText));
    }
    return std::string(id);
}

bool contains_nul_byte(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

bool has_https_base(const ApiClient& client) {
    return client.base_url() && client.base_url()->scheme == "https";
}

std::optional<WalletBalance> parse_wallet_balance(const JsonValue& element) {
    const JsonValue& currency = json_member_or_null(element, "currency");
    WalletBalance wallet;
    wallet.currency_id = json_string_truncated(currency, "id", kCurrencyIdMaxChars);
    wallet.currency_label = json_string_truncated(currency, "symbol", kCurrencySymbolMaxChars);
    if (wallet.currency_label.empty()) {
        wallet.currency_label = json_string_truncated(currency, "name", kWalletNameMaxChars);
    }
    if (wallet.currency_id.empty() || wallet.currency_label.empty()) {
        return std::nullopt;
    }
    auto balance = read_decimal_text(json_member_or_null(element, "balance"));
    if (!balance) {
        return std::nullopt;
    }
    wallet.balance = std::move(*balance);
    return wallet;
}

expected<std::vector<WalletBalance>, std::string> fetch_wallets(ApiClient& client) {
    auto reply = json_get(client, "payment/wallet/all");
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    auto value = unwrap_payment_envelope(std::move(*reply));
    if (!value) {
        return unexpected(std::move(value.error()));
    }
    if (!value->is_array()) {
        return unexpected(std::string(kWalletFormatText));
    }
    std::vector<WalletBalance> wallets;
    for (const JsonValue& element : *value) {
        if (auto wallet = parse_wallet_balance(element)) {
            wallets.push_back(std::move(*wallet));
        }
    }
    return wallets;
}

std::optional<std::string> fetch_currencies(ApiClient& client, std::string_view currency_id) {
    auto reply = json_get(client, "payment/currency/all");
    if (!reply) {
        return std::nullopt;
    }
    auto value = unwrap_payment_envelope(std::move(*reply));
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    const auto match = std::ranges::find_if(*value, [&](const JsonValue& element) {
        return json_as_string(json_member_or_null(element, "id")) == currency_id;
    });
    if (match == value->end()) {
        return std::nullopt;
    }
    std::string label = json_string_truncated(*match, "symbol", kCurrencySymbolMaxChars);
    if (label.empty()) {
        label = json_string_truncated(*match, "name", kCurrencyNameMaxChars);
    }
    if (label.empty()) {
        return std::nullopt;
    }
    return label;
}

}  // namespace mirvok::core
