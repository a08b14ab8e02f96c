/*
 * Derives what a message's meta line shows from the message's own flags and the session's outbox
 * and read-count tables. The label and the element are chosen by separate ordered tests, where the
 * first match wins, and the label is then passed in as the element's last resort. The colours are
 * light and dark pairs.
 */
#include "mirvok-window/message_flow/delivery_state.hpp"

namespace mirvok::window {
namespace {
QColor pick(bool dark, QRgb light, QRgb dark_rgb) {
    return QColor::fromRgb(dark ? dark_rgb : light);
}
}  // namespace

std::optional<std::string_view> delivery_label(const ChatMessage& m,
                                               const session::SessionModel& session) {
    // Retrying is tested first because a message being retried may still carry its failed or
    // uncertain flag, which would otherwise win.
    if (m.outbox_id && session.retrying_outbox_ids.contains(*m.outbox_id)) {
        return "正在重试";
    }
    if (m.send_uncertain) {
        return kDeliveryUnknownText;
    }
    if (m.send_failed) {
        return kDeliveryFailedText;
    }
    if (m.outbox_id && session.outbox_in_flight.contains(*m.outbox_id)) {
        return "待确认";
    }
    // Still in the outbox but not in flight: the connection state decides between waiting to be
    // sent and waiting to connect.
    if (m.outbox_id) {
        return session.connection_state == session::kConnected ? kDeliveryWaitingText
                                                               : std::string_view("等待连接");
    }
    return std::nullopt;
}

// No value means that no count is known for the message, which is distinct from a known count of
// 0.
std::optional<std::uint64_t> message_read_count(const ChatMessage& m,
                                                const session::SessionModel& session) {
    const auto counts = session.read_counts.find(m.conversation);
    if (counts == session.read_counts.end()) {
        return std::nullopt;
    }
    const auto found = counts->second.find(m.id);
    if (found == counts->second.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<ReadReceipt> read_receipt(const ChatMessage& m, bool own,
                                        const session::SessionModel& session) {
    const auto enabled = session.read_receipt_enabled.find(m.conversation);
    // A receipt needs a numbered message with no outbox entry and no failure flag, in a person
    // conversation where receipts are switched on. A missing setting counts as off.
    if (m.conversation.kind != kPersonConversation || !own ||
        enabled == session.read_receipt_enabled.end() || enabled->second == 0 || m.seq == 0 ||
        m.outbox_id || m.send_failed || m.send_uncertain) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> count = message_read_count(m, session);
    // An unknown count and a count of 0 both show as unread.
    if (count && *count != 0) {
        return ReadReceipt{"✓✓", "已读", true};
    }
    return ReadReceipt{"✓", "已发送，未读", false};
}

DeliveryElement delivery_element(const ChatMessage& m, bool own, bool media, bool retrying,
                                 bool speak_blocked, const std::optional<std::string_view>& label) {
    // Comes before the retry test, so a failed message shows no retry control while speaking is
    // blocked.
    if (own && m.send_failed && speak_blocked) {
        return DeliveryElement::NotSent;
    }
    // Retry needs an outbox entry and a definite failure; an uncertain send falls through to the
    // badge or the text.
    if (own && m.send_failed && !m.send_uncertain && !retrying && m.outbox_id) {
        return DeliveryElement::Retry;
    }
    if (retrying || (m.outbox_id && !m.send_failed && !m.send_uncertain)) {
        return DeliveryElement::Pending;
    }
    if (own && media && (m.send_failed || m.send_uncertain)) {
        return DeliveryElement::MediaBadge;
    }
    // Failed or uncertain messages without media end here, as do confirmed ones, which have no
    // label and so show nothing.
    return label ? DeliveryElement::Text : DeliveryElement::None;
}

QColor delivery_status_color(bool dark, bool own) {
    return dark ? QColor::fromRgb(own ? 0xA6C9BF : 0xA7B8CA)
                : QColor::fromRgb(own ? 0x436B44 : 0x64748B);
}
QColor read_mark_color(bool dark) {
    return pick(dark, 0x0065D1, 0x8DC5FF);
}
QColor muted_text_color(bool dark) {
    return pick(dark, 0x64748B, 0xA7B8CA);
}
QColor muted_surface_color(bool dark) {
    return pick(dark, 0xEAF2FF, 0x2C3E50);
}
QColor accent_color(bool dark) {
    return pick(dark, 0x3478C8, 0x6BA8E5);
}
QColor page_background_color(bool dark) {
    return pick(dark, 0xFFFFFF, 0x1A2332);
}
QColor page_text_color(bool dark) {
    return pick(dark, 0x17253B, 0xE8EEF4);
}

}  // namespace mirvok::window
