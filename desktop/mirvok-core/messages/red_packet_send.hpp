// Sending a red packet: the check of the form (and, for a group, of the user's standing in it)
// and the send itself. Money moves, so a send whose outcome the reply does not prove is never a
// plain failure: it is Unconfirmed, with the one text that sends the user to the wallet records
// before trying again. Only a reply that says "success": false is Rejected (nothing moved); a
// send is Sent only when the reply names the same packet, sender, currency, count and amount.
//
// The payment password goes into the request body and nowhere else; the request is consumed by
// the send. Nothing is retried. Everything runs on the thread that owns the `ApiClient`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/wallet.hpp"

namespace mirvok::core {

inline constexpr std::string_view kRedPacketNeedsHttpsText = "发送红包需要 HTTPS 安全连接";
inline constexpr std::string_view kRedPacketFormText = "红包金额、份数或支付密码格式不正确";
inline constexpr std::string_view kGroupForbidsRedPacketText = "当前群聊无法发送红包";
inline constexpr std::string_view kRedPacketSendUnconfirmedText =
    "发送结果待确认，请先核对钱包记录，勿重复支付";
inline constexpr std::string_view kDefaultRedPacketGreeting = "恭喜发财，大吉大利";

inline constexpr std::uint16_t kRedPacketMaxCount = 9'999;
inline constexpr std::uint64_t kRedPacketAmountLimit = 100'000'000'000'000;  // hundredths
inline constexpr std::size_t kRedPacketGreetingMaxChars = 100;
inline constexpr std::uint16_t kRedPacketPayloadType = 9;

// A send the service confirmed: the red-packet message to put into the target conversation.
struct SentRedPacket {
    ConversationKey target;
    std::string preview;  // "[红包] " and the greeting
    std::string payload;  // compact JSON text
    bool operator==(const SentRedPacket&) const = default;
};

namespace red_packet_send {
struct Sent {
    SentRedPacket packet;
    bool operator==(const Sent&) const = default;
};
// The service refused; the caller shows its own text.
struct Rejected {
    bool operator==(const Rejected&) const = default;
};
struct Unconfirmed {
    std::string text;
    bool operator==(const Unconfirmed&) const = default;
};
}  // namespace red_packet_send
using RedPacketSendOutcome =
    std::variant<red_packet_send::Sent, red_packet_send::Rejected, red_packet_send::Unconfirmed>;

// Wall-clock time, for the user's mute end in a group.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// An https base URL; the form rules (amount, count, kind, greeting, a password of six ASCII
// digits); for a group, its profile (which may fail with its own text): not disbanded or quit,
// the user neither blacklisted nor muted until after `now`, and no whole-group mute unless the
// user owns or manages the group. Makes no request before the first two hold.
std::optional<std::string> check_red_packet_request(
    ApiClient& client, const RedPacketSendRequest& request,
    const WallClock& now = &std::chrono::system_clock::now);

// Sends a request that passed the check.
RedPacketSendOutcome send_red_packet(ApiClient& client, RedPacketSendRequest request);

}  // namespace mirvok::core
