// The wallet side of the service that every red-packet request shares: the payment envelope that
// wraps each payment reply, the packet-id rule, the user's wallets and the label of one currency.
// Sending is red_packet_send.hpp; details, claim records and claims are red_packet_claims.hpp.
//
// Money is a u64 count of hundredths wherever the program holds it; replies carry amounts as
// decimal text, which is kept as text. Request and reply failures of the wallet list pass through
// unchanged; the currency lookup turns every failure into nothing. Nothing is retried. Everything
// runs on the thread that owns the `ApiClient`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/wallet.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kPaymentRefusedText = "红包服务拒绝了请求，请刷新查看状态";
inline constexpr std::string_view kPaymentIncompleteText = "红包服务响应不完整";
inline constexpr std::string_view kInvalidRedPacketIdText = "红包编号无效";
inline constexpr std::string_view kWalletFormatText = "钱包响应不完整";

inline constexpr std::size_t kRedPacketIdMaxBytes = 128;
inline constexpr std::size_t kCurrencyIdMaxChars = 128;
inline constexpr std::size_t kCurrencySymbolMaxChars = 24;
inline constexpr std::size_t kWalletNameMaxChars = 64;
inline constexpr std::size_t kCurrencyNameMaxChars = 48;

// A reply whose "success" is false is refused; "result" (with "success" true, an object or an
// array) is the value; without "result" an object or array body is the value itself; everything
// else is incomplete.
expected<JsonValue, std::string> unwrap_payment_envelope(JsonValue reply);

// 1 to 128 bytes of ASCII letters, digits, "_" and "-"; such an id goes into paths and queries
// as it is.
expected<std::string, std::string> validate_red_packet_id(std::string_view id);

bool contains_nul_byte(std::string_view text);

// The client has a base URL and its scheme is "https": money moves over nothing else.
bool has_https_base(const ApiClient& client);

// A wallet with a currency id, a label (the symbol, else the name) and a decimal balance.
std::optional<WalletBalance> parse_wallet_balance(const JsonValue& element);

// The readable wallets in reply order.
expected<std::vector<WalletBalance>, std::string> fetch_wallets(ApiClient& client);

// The symbol, else the name (cut at 48 characters), of the first listed currency with this id.
std::optional<std::string> fetch_currencies(ApiClient& client, std::string_view currency_id);

}  // namespace mirvok::core
