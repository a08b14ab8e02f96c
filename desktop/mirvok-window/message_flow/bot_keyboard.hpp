// The bot keyboard under a bot's confirmed message: rows of buttons, as wide as the widest row
// needs (42 px a button, 4 px apart) and at least the bubble's content; the buttons of a row
// share it equally, 2.25 rem high with a 1 px border, their text clipped. A button is named
// "bot-button-{message id}-{row}-{index}". It is pending while the message's callback waits
// for its answer (a callback button) or while the contact card being opened or shown is its
// user's (an open-user button); a pending button shows a turning spinner before its text and
// takes the pending colours. Clicks belong to `BotKeyboardFeature`.
#pragma once

#include <QColor>

#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/message_flow/row_parts.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// The message's own keyboard, else that of a bot photo, reply or keyboard detail with a row.
const ButtonRows* bot_keyboard_rows(const ChatMessage& message);
// Shown only for a confirmed message of a one-to-one or group chat from a bot, not own.
bool shows_bot_keyboard(const ChatMessage& message, bool own, bool bot_sender);

// The colours of a keyboard button for its pending state and the theme.
struct BotButtonPalette {
    QColor background;
    QColor text;
    QColor border;
};
BotButtonPalette bot_button_palette(bool pending, bool dark);
// One button of a row in those colours, in the painter's font: rounded, 1 px border, a turning
// spinner before the text while pending, the text centred when it fits, else clipped.
void paint_row_button(QPainter& painter, const QRect& rect, const QString& text, bool pending,
                      bool dark, qint64 spinner_ms);

// What decides each button's pending state, and how it is painted.
struct BotKeyboardState {
    std::string message_id;
    bool callback_pending = false;
    std::optional<std::string> card_user;  // the user whose card is being opened or shown here
    bool dark = false;
    qint64 spinner_ms = 0;
};

class BotKeyboardPart final : public ElementPart {
  public:
    BotKeyboardPart(const ButtonRows& rows, BotKeyboardState state);

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;
    // The button an element id names, if it is one of this keyboard's.
    const BotButton* button_for(const QString& id) const;
    // Where the pending buttons' spinners turn.
    std::vector<QRect> spinner_rects(const QRect& rect) const;
    bool pending(const BotButton& button) const;

  private:
    struct Placed {
        QRect rect;
        const BotButton* button;
        std::size_t row;
        std::size_t index;
    };
    std::vector<Placed> buttons(const QRect& rect) const;
    QString element_id(std::size_t row, std::size_t index) const;

    ButtonRows rows_;
    BotKeyboardState state_;
    QFont font_;
};

}  // namespace mirvok::window
