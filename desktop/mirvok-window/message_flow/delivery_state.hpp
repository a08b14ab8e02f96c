// The meta line's state of a message: the delivery label of an own unsent copy, the read
// receipt of a confirmed own message in a one-to-one chat, and which delivery element shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <QColor>

#include "mirvok-session/session_model.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// First match: retried, unknown, failed, awaiting acknowledgement, online, offline.
std::optional<std::string_view> delivery_label(const ChatMessage& message,
                                               const session::SessionModel& session);

struct ReadReceipt {
    std::string_view mark;  // "✓" or "✓✓"
    std::string_view text;  // "已发送，未读" or "已读"
    bool read = false;
};
std::optional<std::uint64_t> message_read_count(const ChatMessage& message,
                                                const session::SessionModel& session);
std::optional<ReadReceipt> read_receipt(const ChatMessage& message, bool own,
                                        const session::SessionModel& session);

enum class DeliveryElement : std::uint8_t { None, NotSent, Retry, Pending, MediaBadge, Text };
inline constexpr std::string_view kNotSentText = "未发送";
inline constexpr std::string_view kRetryTooltip = "发送失败，点击重试";
inline constexpr std::string_view kRetryAccessibleName = "重试发送";

DeliveryElement delivery_element(const ChatMessage& message, bool own, bool media, bool retrying,
                                 bool speak_blocked, const std::optional<std::string_view>& label);

// The meta text inside a bubble.
QColor delivery_status_color(bool dark, bool own);
// The read mark's blue.
QColor read_mark_color(bool dark);
QColor muted_text_color(bool dark);
QColor muted_surface_color(bool dark);
QColor accent_color(bool dark);
QColor page_background_color(bool dark);
QColor page_text_color(bool dark);

}  // namespace mirvok::window
