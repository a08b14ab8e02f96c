// The sender label above another user's message in a group, first of its run, and the name of a
// sender nobody names. A label whose sender has no uid is plain text; otherwise it is a button
// "group-message-sender-{row}" titled "查看 {name} 的资料" holding the avatar (while the
// conversation's "显示消息头像" is on) and the name "sender-name-{row}". Pure; UI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// The conversation title in a one-to-one conversation, "群成员" in a group.
std::string fallback_sender_name(const ChatMessage& message, std::string_view title);

// Whether the row shows a label: another user's message in a group that does not join the
// previous one.
bool shows_sender_label(const ChatMessage& message, bool own, bool joins_previous);

struct SenderLabel {
    QString name;
    QString button_id;  // empty for plain text
    QString name_id;
    QString tooltip;
    bool avatar = false;
    bool operator==(const SenderLabel&) const = default;
};

SenderLabel sender_label(const ChatMessage& message, std::string_view name, std::size_t row,
                         bool show_avatars);

// The label's sizes: 11 px text on a 15 px line, a 1.5 rem avatar, a 0.25 rem gap.
inline constexpr int kSenderLabelLine = 15;
inline constexpr int kSenderAvatarPx = 24;
inline constexpr int kSenderLabelGap = 4;

}  // namespace mirvok::window
