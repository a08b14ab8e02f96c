// What a red-packet message's card in the timeline says: the packet it stands for (its own
// detail, or for a type-9 message without one a packet without id whose greeting the text
// "[红包] …" gives), its greeting ("恭喜发财，大吉大利" when blank), and its label. The label is
// the detail's own status (1 "已领取", 2 "已领完", 3 "已过期"), else "已过期" once the expiry
// (ms since the epoch) came, else "正在查询" while the message's status query runs, "暂未查到状态"
// after it failed, else "状态待确认"; a text the window stored for the packet's id replaces it.
// Only "待领取" paints the card red.
#pragma once

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::window {

inline constexpr std::uint16_t kRedPacketContentType = 9;
inline constexpr std::string_view kRedPacketDefaultGreeting = "恭喜发财，大吉大利";
inline constexpr std::string_view kRedPacketClaimableLabel = "待领取";
inline constexpr std::string_view kRedPacketClaimedLabel = "已领取";

// The message's red-packet detail, or the default one.
MessageDetail::RedPacket card_red_packet(const ChatMessage& message);

// The greeting the card shows for the packet.
std::string red_packet_greeting(const MessageDetail::RedPacket& packet);

// What the window knows of the message's status.
struct RedPacketCardStatus {
    bool query_in_flight = false;
    bool query_failed = false;
    std::optional<std::string> stored;  // the window's text for the packet's id
};

std::string red_packet_card_label(const MessageDetail::RedPacket& packet,
                                  const RedPacketCardStatus& status, std::int64_t now_ms);

// #AB392C for "待领取", #776465 for any other label, in both themes.
QColor red_packet_card_color(std::string_view label);

}  // namespace mirvok::window
