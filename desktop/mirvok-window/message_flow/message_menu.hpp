// The message menu: what a row binds for it at each paint, the lookup that re-finds its message,
// the labels and icons of its entries, the overlay's place and the popup itself: one frameless
// popup (outside press or Escape closes it) holding the six quick reactions above the entries.
#pragma once

#include <QPoint>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/payload/server_records.hpp"
#include "mirvok/chat_message.hpp"

class QMenu;
class QWidget;

namespace mirvok::window {

// "❤️" carries its variation selector.
inline constexpr std::array<std::string_view, 6> kQuickReactions = {
    "👍", "\u2764\uFE0F", "😂", "😮", "😢", "🙏"};

inline constexpr int kMessageMenuWidth = 230;
inline constexpr int kMessageMenuMargin = 8;
inline constexpr int kReactionBarLift = 50;
inline constexpr int kReactionButtonSize = 34;

// What a row hands its right press: rebuilt at every paint from what the row computes.
struct MessageMenuBinding {
    ChatMessage message;
    std::vector<std::uint8_t> actions;  // never empty
    std::string sender_name;
    QString selection_source;  // the row's selectable text, empty without one
    bool selected = false;
    bool pinned = false;
};

// The open menu: the message it was opened on, the menu's identity and where it was opened.
struct MessageMenuTarget {
    ChatMessage target;
    QUuid identity;
    QPoint anchor;  // window pixels
};

// `candidate` when it is the same message as `reference`: same conversation, then the same outbox
// id when the reference has one, else no outbox id and the same server id and sequence.
const ChatMessage* message_identity_matches(const ChatMessage* candidate,
                                            const ChatMessage& reference);

bool is_message_pinned(std::string_view message_id,
                       const std::vector<core::payload::PinnedMessageRef>* pinned);

// The overlay's top-left corner: x clamped into [8, width − 238] (at least 8), y lifted by the
// reaction bar for a numbered message, at least 8.
QPoint message_menu_position(QPoint pointer, int viewport_width, bool numbered);

struct MessageActionFlags {
    bool selected = false;
    bool edit_saving = false;
    bool pinned = false;
    bool send_failed = false;
};
QString message_action_label(std::uint8_t code, const MessageActionFlags& flags);
int message_action_icon(std::uint8_t code);

struct MessageMenuHandlers {
    std::function<void(std::uint8_t code)> action;
    std::function<void()> copy_selected;
    std::function<void(const std::string& emoji)> react;
};

// The popup for `binding`: the reaction bar only for a numbered message, "复制所选文字" first
// when `selected_text` is inside a text message's text, then one entry per code. Entry object
// names: "message-menu-action-{code}", "message-menu-copy-selected"; emoji buttons
// "reaction-hit-area-{emoji}". Not shown yet.
QMenu* build_message_context_menu(const MessageMenuBinding& binding,
                                  const std::optional<QString>& selected_text, bool edit_saving,
                                  MessageMenuHandlers handlers, QWidget* parent);

}  // namespace mirvok::window
