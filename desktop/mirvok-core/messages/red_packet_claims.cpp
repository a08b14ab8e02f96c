/*
 * Reads red packets and their claims from the payment service, and claims one for the signed-in
 * user. Each call validates the packet id before building its request, unwraps the payment
 * envelope and checks the reply against that id. `parse_red_packet_claim` is the shared record
 * reader, but its callers differ: the packet view skips an unreadable claim, a claims page fails
 * on it, and claiming reports an unknown result. Reads return specific error texts, while a claim
 * that was sent may only report a refusal or an unknown outcome.
 */
#include "mirvok-core/messages/red_packet_claims.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "mirvok-core/directory/json_requests.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/messages/red_packets.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/list_checks.hpp"
#include "mirvok-core/response_readers.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member_or_null;
using payload::json_string_truncated;

// Used once the claim request may have reached the service, when telling the user that it failed
// could be untrue.
constexpr std::string_view kClaimResultUnknownText =
    "领取结果待确认，请刷新红包详情及钱包余额，勿重复领取";
constexpr std::size_t kReceiverMaxChars = 128;
constexpr std::size_t kCreationTimeMaxChars = 64;
constexpr std::size_t kDescriptionMaxChars = 100;
constexpr std::size_t kStateMaxChars = 32;
constexpr std::size_t kExpireTimeMaxChars = 64;

// The envelope's value of a GET, or the first failure's text.
expected<JsonValue, std::string> payment_get(ApiClient& client, const std::string& path) {
    auto reply = json_get(client, path);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return unwrap_payment_envelope(std::move(*reply));
}

// The claims of a page in item order; the first item of another packet or without a readable
// claim fails them all.
expected<std::vector<RedPacketClaim>, std::string> collect_red_envelope_claims(
    const JsonValue::array_t& items, std::string_view id) {
    return payload::check_each(items, [&](const JsonValue& item) {
        return payload::check_red_envelope_claim_item(item, id, parse_red_packet_claim);
    });
}

}  // namespace

std::string claim_result_unknown_text() {
    return std::string(kClaimResultUnknownText);
}

std::optional<RedPacketClaim> parse_red_packet_claim(const JsonValue& record) {
    RedPacketClaim claim;
    claim.receiver_id = json_string_truncated(record, "receiverId", kReceiverMaxChars);
    // Receiver and amount are required, because a claim without them says nothing about who got
    // what. The creation time may stay empty.
    if (claim.receiver_id.empty()) {
        return std::nullopt;
    }
    auto amount = read_decimal_text(json_member_or_null(record, "amount"));
    if (!amount) {
        return std::nullopt;
    }
    claim.amount = std::move(*amount);
    claim.creation_time = json_string_truncated(record, "creationTime", kCreationTimeMaxChars);
    return claim;
}

expected<RedPacketInfo, std::string> fetch_red_packet(ApiClient& client, std::string_view id,
                                                      bool fill_label) {
    auto valid_id = validate_red_packet_id(id);
    if (!valid_id) {
        return unexpected(std::move(valid_id.error()));
    }
    auto reply = payment_get(client, "payment/red-envelope/" + *valid_id);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const JsonValue& r = *reply;
    // An absent id fails this comparison as well, so details are shown only for a packet the
    // service named itself.
    if (json_as_string(json_member_or_null(r, "id")) != *valid_id) {
        return unexpected(std::string(kRedPacketOtherIdText));
    }
    RedPacketInfo info;
    const auto remaining = json_as_u64(json_member_or_null(r, "remainingCount"));
    if (!remaining) {
        return unexpected(std::string(kRedPacketRemainingText));
    }
    const auto total = read_total_count(std::nullopt, r);
    // Remaining may equal the total, as with 5 of 5 before the first claim, but 6 remaining of 5
    // is refused. The check also keeps a later total minus remaining from wrapping below zero in
    // unsigned arithmetic.
    if (!total || *total < *remaining) {
        return unexpected(std::string(kRedPacketTotalCountText));
    }
    info.remaining_count = *remaining;
    info.total_count = *total;
    info.description = json_string_truncated(json_member_or_null(r, "extendedProperties"),
                                             "Description", kDescriptionMaxChars);
    auto total_amount = read_decimal_text(json_member_or_null(r, "totalAmount"));
    if (!total_amount) {
        return unexpected(std::string(kRedPacketAmountText));
    }
    info.total_amount = std::move(*total_amount);
    info.currency_symbol = json_string_truncated(json_member_or_null(r, "currency"), "symbol",
                                                 kCurrencySymbolMaxChars);
    info.state = json_string_truncated(r, "redEnvelopeState", kStateMaxChars);
    info.expire_time = json_string_truncated(r, "expireTime", kExpireTimeMaxChars);
    for (const JsonValue& record : payload::json_array_field(r, "redEnvelopeClaims")) {
        // The embedded claims are optional detail, so one that does not parse is left out and the
        // packet is still returned.
        if (auto claim = parse_red_packet_claim(record)) {
            info.claims.push_back(std::move(*claim));
        }
    }
    // The text in "extendedProperties" has priority; the top-level one only fills in when that is
    // missing or empty.
    if (info.description.empty()) {
        info.description = json_string_truncated(r, "description", kDescriptionMaxChars);
    }
    const std::string currency_id = json_string_truncated(r, "currencyId", kCurrencyIdMaxChars);
    // The extra request is made only if the caller wants a label, the reply had no symbol and a
    // currency id is known. Its failure leaves the symbol empty and does not fail the packet.
    if (fill_label && info.currency_symbol.empty() && !currency_id.empty()) {
        info.currency_symbol = fetch_currencies(client, currency_id).value_or("");
    }
    // The window loads the claim records from their first page.
    info.claims_more = true;
    // Paging starts at 0 however many claims were embedded above, so the first page can list the
    // same claims again.
    info.claims_next_skip = 0;
    return info;
}

expected<RedPacketClaimPage, std::string> fetch_red_packet_claims(ApiClient& client,
                                                                  std::string_view id,
                                                                  std::uint64_t skip) {
    auto valid_id = validate_red_packet_id(id);
    if (!valid_id) {
        return unexpected(std::move(valid_id.error()));
    }
    auto reply = payment_get(
        client, "payment/red-envelope-claim/paging?redEnvelopeId=" + *valid_id +
                    "&skip=" + std::to_string(skip) + "&limit=" + std::to_string(kClaimPageSize));
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const JsonValue& items = json_member_or_null(*reply, "items");
    // A missing "items" reads as null and is refused, while an empty array is a valid page without
    // claims.
    if (!items.is_array()) {
        return unexpected(std::string(payload::kInvalidClaimText));
    }
    auto claims =
        collect_red_envelope_claims(items.get_ref<const JsonValue::array_t&>(), *valid_id);
    if (!claims) {
        return unexpected(std::move(claims.error()));
    }
    RedPacketClaimPage page;
    // Comparing with the room left avoids the overflow that `skip + items.size()` could hit: if
    // `skip` is 10 below the maximum, 20 items are refused and not wrapped to a small number.
    if (items.size() > std::numeric_limits<std::uint64_t>::max() - skip) {
        return unexpected(std::string(kClaimPageSkipText));
    }
    page.next_skip = skip + items.size();
    if (!items.empty()) {
        const auto listed = json_as_u64(json_member_or_null(*reply, "totalCount"));
        // With skip 20, 20 items and a total of 45, the next skip is 40 and more follows; 5
        // further items reach 45 and end it. Without a total, a full page is taken to mean more,
        // so a list that ends on a full page costs one extra, empty request. An empty page never
        // sets `more`, which keeps a caller from asking for the same skip forever.
        page.more = listed ? page.next_skip < *listed : items.size() == kClaimPageSize;
    }
    page.claims = std::move(*claims);
    return page;
}

expected<RedPacketClaim, std::string> claim_red_packet(ApiClient& client, std::string_view id) {
    auto valid_id = validate_red_packet_id(id);
    if (!valid_id) {
        return unexpected(std::move(valid_id.error()));
    }
    // This must come before the request: nothing has been sent yet, so a definite error text is
    // still true here.
    if (!has_https_base(client)) {
        return unexpected(std::string(kClaimNeedsHttpsText));
    }
    JsonValue body = JsonValue::object();
    body["id"] = *valid_id;
    auto reply = json_request(client, "payment/red-envelope-claim/claiming", body, kJsonPut);
    if (!reply) {
        // The request may have been carried out even though its reply was lost. The transport
        // error is therefore replaced by the text that asks the user to check the packet and
        // balance and not to claim again.
        return unexpected(claim_result_unknown_text());
    }
    auto result = unwrap_payment_envelope(std::move(*reply));
    if (!result) {
        // A refusal moved nothing; an incomplete reply proves nothing either way.
        return unexpected(result.error() == kPaymentRefusedText ? std::move(result.error())
                                                                : claim_result_unknown_text());
    }
    const auto packet_id =
        json_as_string(json_member_or_null(json_member_or_null(*result, "redEnvelope"), "id"));
    // A reply may omit the packet id, and the receiver check below then has to carry the proof; an
    // id that is present must match.
    if (packet_id && *packet_id != *valid_id) {
        return unexpected(claim_result_unknown_text());
    }
    auto claim = parse_red_packet_claim(*result);
    // Success needs a readable claim made out to the signed-in user. A claim naming another
    // receiver does not show that this user got the money.
    if (!claim || claim->receiver_id != client.uid()) {
        return unexpected(claim_result_unknown_text());
    }
    return std::move(*claim);
}

}  // namespace mirvok::core
