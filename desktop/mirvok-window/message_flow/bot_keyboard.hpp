// The bot keyboard under a bot's confirmed message: rows of buttons, as wide as the widest row
// needs (42 px a button, 4 px apart) and at least the bubble's content. Buttons are named
// "bot-button-{id}"; their clicks belong to the bot callbacks.
#pragma once

#include <optional>
#include <vector>

#include "mirvok-window/message_flow/row_parts.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// The message's own keyboard, else that of a bot photo, reply or keyboard detail with a row.
const ButtonRows* bot_keyboard_rows(const ChatMessage& message);
// Shown only for a confirmed message of a one-to-one or group chat from a bot, not own.
bool shows_bot_keyboard(const ChatMessage& message, bool own, bool bot_sender);

class BotKeyboardPart final : public ElementPart {
  public:
    BotKeyboardPart(const ButtonRows& rows, bool pending);

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;

  private:
    std::vector<std::pair<QRect, const BotButton*>> buttons(const QRect& rect) const;
    ButtonRows rows_;
    bool pending_;
    QFont font_;
};

}  // namespace mirvok::window
