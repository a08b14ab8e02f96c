/*
 * Decides whether a message row carries a sender label and fills in the label's text, ids and
 * tooltip purely from the arguments, keeping no state.
 */
#include "mirvok-window/message_flow/sender_label.hpp"

#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

std::string fallback_sender_name(const ChatMessage& message, std::string_view title) {
    return message.conversation.kind == kPersonConversation ? std::string(title) : "群成员";
}

bool shows_sender_label(const ChatMessage& message, bool own, bool joins_previous) {
    return message.conversation.kind == kGroupConversation && !own && !joins_previous;
}

SenderLabel sender_label(const ChatMessage& message, std::string_view name, std::size_t row,
                         bool show_avatars) {
    SenderLabel label;
    label.name = qtext(name);
    // With no sender id the name alone is set: the empty button_id marks the label as plain text,
    // and avatar stays false even when show_avatars is true.
    if (message.sender.empty()) {
        return label;
    }
    label.button_id = QStringLiteral("group-message-sender-%1").arg(row);
    label.name_id = QStringLiteral("sender-name-%1").arg(row);
    label.tooltip = QStringLiteral("查看 ") + label.name + QStringLiteral(" 的资料");
    label.avatar = show_avatars;
    return label;
}

}  // namespace mirvok::window
