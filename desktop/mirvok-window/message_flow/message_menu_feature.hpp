// The open message menu and the actions its entries run. A right press on a row opens one popup
// from the row's binding and keeps its record (a newer menu replaces it; only the dismissal of
// that same menu clears it). Every click finds the message again, recomputes its actions with
// the roles of now and does nothing for a code no longer offered; recall and delete are
// confirmed, the rest act at once. Quick reactions and chips end in the one toggle, at most one
// pending per message. UI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-window/attachments/preview_opening.hpp"
#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/message_flow/message_menu.hpp"
#include "mirvok-window/window_services.hpp"

class QMenu;
class QWidget;

namespace mirvok::window {

inline constexpr std::size_t kMaxSelectedMessages = 20;
inline constexpr std::size_t kReplyQuoteChars = 400;

class MessageMenuFeature {
  public:
    MessageMenuFeature(WindowServices& services, ComposerFeature& composer,
                       TimelineFeature& timeline, PreviewOpening& preview_opening)
        : services_(services),
          composer_(composer),
          timeline_(timeline),
          preview_opening_(preview_opening) {
        timeline_.reaction_clicked = [this](const ChatMessage& message, const std::string& emoji) {
            if (const std::optional<ChatMessage> now = find_message_for_action(message)) {
                toggle_message_reaction(*now, emoji);
            }
        };
    }
    ~MessageMenuFeature() { timeline_.reaction_clicked = nullptr; }
    MessageMenuFeature(const MessageMenuFeature&) = delete;
    MessageMenuFeature& operator=(const MessageMenuFeature&) = delete;

    std::optional<MessageMenuTarget> message_menu;

    // The right press of a row: nothing when the message is no longer loaded; else the popup at
    // the place for `pointer` (window pixels of `host`'s window, `window_width` wide).
    // `selected_text`: the window's selection when it belongs to the row's text.
    QMenu* open_message_menu(const MessageMenuBinding& binding, QPoint pointer, int window_width,
                             const std::optional<QString>& selected_text, QWidget& host);
    void remember_message_menu(const QUuid& identity, ChatMessage message, QPoint anchor);
    void forget_message_menu(const QUuid& identity);
    QMenu* open_menu_view() const;

    // The loaded copy of `reference` in the open conversation, unless recalled or a notice.
    std::optional<ChatMessage> find_message_for_action(const ChatMessage& reference) const;
    void on_message_menu_action(const ChatMessage& snapshot, std::uint8_t code,
                                const std::string& sender_name, bool pinned);
    // Every code but recall and delete.
    void apply_message_action(std::uint8_t code, const ChatMessage& message,
                              const std::string& sender_name, bool pinned);
    // Copies `selected` while the loaded message's text still holds it.
    void on_copy_selected_text(const ChatMessage& snapshot, const QString& selected);
    // A quick reaction of the menu `identity` was opened as: only while that menu is the open
    // one on the same message; the menu closes either way.
    void reaction_pick_action(const QUuid& identity, const ChatMessage& reference,
                              const std::string& emoji);
    void toggle_message_reaction(const ChatMessage& message, const std::string& emoji);

    using Claims = EventClaims<>;

  private:
    void close_menu_view();
    // An added reaction keeps its message in view: at the bottom while following the newest,
    // else scrolled up to when its row ends below the view.
    void keep_in_view(const ChatMessage& message);

    WindowServices& services_;
    ComposerFeature& composer_;
    TimelineFeature& timeline_;
    PreviewOpening& preview_opening_;
    QPointer<QMenu> menu_view_;
    // Confirmations and menus outlive a click; they act only while this lives.
    QObject alive_;
};

}  // namespace mirvok::window
