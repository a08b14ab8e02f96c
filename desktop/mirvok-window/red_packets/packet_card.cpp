/*
 * Turns a message and what the window knows of it into the card's packet, greeting, label and
 * colour, through functions that keep no state. The packet from `card_red_packet` feeds the
 * greeting and the label, and the label text alone decides the colour.
 */
#include "mirvok-window/red_packets/packet_card.hpp"

#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

namespace {

constexpr std::string_view kPacketTextPrefix = "[红包] ";

}  // namespace

// A detail of another kind is treated like a missing one. "[红包] 新年好" gives the remark "新年好"; text
// without the prefix leaves the remark empty.
MessageDetail::RedPacket card_red_packet(const ChatMessage& message) {
    if (message.detail) {
        if (const auto* packet = std::get_if<MessageDetail::RedPacket>(&message.detail->value)) {
            return *packet;
        }
    }
    MessageDetail::RedPacket fallback;
    if (std::string_view(message.text).starts_with(kPacketTextPrefix)) {
        fallback.remark = message.text.substr(kPacketTextPrefix.size());
    }
    return fallback;
}

// Trimming only decides blankness; a remark with text keeps its outer spaces.
std::string red_packet_greeting(const MessageDetail::RedPacket& packet) {
    if (utf8::trim(packet.remark).empty()) {
        return std::string(kRedPacketDefaultGreeting);
    }
    return packet.remark;
}

std::string red_packet_card_label(const MessageDetail::RedPacket& packet,
                                  const RedPacketCardStatus& status, std::int64_t now_ms) {
    if (status.stored) {
        return *status.stored;
    }
    switch (packet.status.value_or(0)) {
        case 1:
            return "已领取";
        case 2:
            return "已领完";
        case 3:
            return "已过期";
        default:
            break;
    }
    if (packet.expires_at_ms && deadline_passed(*packet.expires_at_ms, now_ms)) {
        return "已过期";
    }
    // A running query outranks an earlier failure, so a retry reads "正在查询".
    if (status.query_in_flight) {
        return "正在查询";
    }
    return status.query_failed ? "暂未查到状态" : "状态待确认";
}

QColor red_packet_card_color(std::string_view label) {
    return label == kRedPacketClaimableLabel ? QColor(0xAB, 0x39, 0x2C) : QColor(0x77, 0x64, 0x65);
}

}  // namespace mirvok::window
