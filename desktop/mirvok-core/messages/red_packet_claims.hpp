// A red packet once sent: its details, its claim records page by page, and claiming a share.
//
// The details and the claim pages return the failures of the request core and of the payment
// envelope unchanged, and their own texts for a reply that does not describe the requested packet
// or is unreadable. A claim moves money, so every outcome the reply does not prove (a request or
// parse failure, an incomplete envelope, a reply about another packet or another user) is the one
// text of `claim_result_unknown_text`; only a refusal by the envelope keeps its own text, since
// nothing moved. Nothing is retried. Everything runs on the thread that owns the `ApiClient`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/wallet.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kClaimNeedsHttpsText = "领取红包需要 HTTPS 安全连接";
inline constexpr std::string_view kRedPacketOtherIdText = "红包详情与请求不匹配";
inline constexpr std::string_view kRedPacketRemainingText = "红包剩余数量无效";
inline constexpr std::string_view kRedPacketTotalCountText = "红包总数量无效";
inline constexpr std::string_view kRedPacketAmountText = "红包金额无效";
inline constexpr std::string_view kClaimPageSkipText = "红包领取记录页码无效";

inline constexpr std::uint64_t kClaimPageSize = 30;

// "领取结果待确认，请刷新红包详情及钱包余额，勿重复领取".
std::string claim_result_unknown_text();

// A claim with a non-empty "receiverId" (cut at 128 characters) and a decimal "amount".
std::optional<RedPacketClaim> parse_red_packet_claim(const JsonValue& record);

// The packet's details with the claims the reply lists (unreadable ones left out). With
// `fill_label`, a packet without a currency symbol gets its currency's label by one more request,
// whose failure leaves the symbol empty.
expected<RedPacketInfo, std::string> fetch_red_packet(ApiClient& client, std::string_view id,
                                                      bool fill_label);

// The page of up to 30 claim records after `skip`; one unreadable record or one of another
// packet fails the whole page.
expected<RedPacketClaimPage, std::string> fetch_red_packet_claims(ApiClient& client,
                                                                  std::string_view id,
                                                                  std::uint64_t skip);

// The signed-in user's claim of a share, over https only.
expected<RedPacketClaim, std::string> claim_red_packet(ApiClient& client, std::string_view id);

}  // namespace mirvok::core
