// The development service's payment routes: wallets, currencies, red packets and their claims,
// answered in the payment envelope (`success` and `result`; a refusal as `success` false with
// the reason) from the world.
#include <cmath>
#include <filesystem>
#include <system_error>

#include "testing/dev_service/dev_service.hpp"

namespace mirvok::dev {
namespace {

using testing::RestReply;

constexpr std::size_t kMaxClaimPage = 100;

RestReply envelope(const Answer<Json>& answer) {
    if (!answer) {
        return json_reply(
            200, Json{{"success", false}, {"error", Json{{"message", answer.error().message}}}});
    }
    return json_reply(200, Json{{"success", true}, {"result", *answer}});
}

// An amount in yuan as the program sends it (a JSON number with up to two decimals), in
// hundredths; none for a negative or unreadable one.
std::optional<std::uint64_t> hundredths(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number() || it->get<double>() < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(std::llround(it->get<double>() * 100));
}

}  // namespace

std::optional<RestReply> DevService::answer_payments(const std::string& uid, const Route& at,
                                                     const std::string& query, const Json& body) {
    const auto& parts = at.parts;
    if (parts.empty() || parts[0] != "payment") {
        return std::nullopt;
    }
    if (at.is("GET", {"payment", "wallet", "all"})) {
        return envelope(world_.wallets(uid));
    }
    if (at.is("GET", {"payment", "currency", "all"})) {
        return envelope(DevWorld::currencies());
    }
    if (at.is("POST", {"payment", "red-envelope", "send"})) {
        const auto total = hundredths(body, "totalAmount");
        const std::string target = text(body, "redEnvelopeTarget");
        if (!total || (target != "User" && target != "Group")) {
            return envelope(std::unexpected(Refusal{400, "红包参数无效"}));
        }
        RestReply reply = envelope(world_.send_red_packet(
            uid, DevWorld::RedPacketSend{
                     text(body, "currencyId"), target == "User" ? kPersonChannel : kGroupChannel,
                     text(body, "targetId"), text(body, "redEnvelopeType") == "Random", *total,
                     number(body, "totalCount"), text(body, "description"),
                     text(body, "paymentPassword")}));
        std::error_code ec;
        if (!packet_reply_drop_.empty() && std::filesystem::remove(packet_reply_drop_, ec)) {
            reply.drop_after = 0;
        }
        return reply;
    }
    if (at.is("GET", {"payment", "red-envelope", "*"})) {
        return envelope(world_.red_packet(uid, parts[2]));
    }
    if (at.is("GET", {"payment", "red-envelope-claim", "paging"})) {
        return envelope(world_.red_packet_claims(
            uid, query_text(query, "redEnvelopeId").value_or(""), query_number(query, "skip", 0),
            std::clamp<std::uint64_t>(query_number(query, "limit", 20), 1, kMaxClaimPage)));
    }
    if (at.is("PUT", {"payment", "red-envelope-claim", "claiming"})) {
        return envelope(world_.claim_red_packet(uid, text(body, "id")));
    }
    return std::nullopt;
}

}  // namespace mirvok::dev
