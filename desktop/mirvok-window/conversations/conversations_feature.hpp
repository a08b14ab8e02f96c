// The conversation list's side of the window: the opening that waits for a send to end, the toast
// activation that waits for its conversation to be listed, the window's notification token (a
// fresh one with each record), the list's filter input, the unread total shown on the tray and
// the window, and the new-messages flag of the list, history, unread and send events (read from
// the model before the reducer). On a channel change it asks for the whole list again (and for
// the open person chat's receipt setting); on a list sync, for the drafts. Opening a
// conversation is the frame's. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/new_message_notice.hpp"
#include "mirvok-window/window_services.hpp"

class QLineEdit;

namespace mirvok::window {

struct OpenFirstUnread {
    bool operator==(const OpenFirstUnread&) const = default;
};
struct OpenConversation {
    ConversationKey key;
    std::optional<std::uint64_t> anchor_seq;
    bool operator==(const OpenConversation&) const = default;
};
using PendingOpen = std::variant<std::monostate, OpenFirstUnread, OpenConversation>;

class ConversationsFeature {
  public:
    explicit ConversationsFeature(WindowServices& services);

    PendingOpen pending_open;
    std::optional<PendingToastActivation> pending_toast_activation;
    NotificationTokenRef notification_token;

    // The filter above the list, handed over once by the frame; each change renders again.
    void attach_inputs(QLineEdit& filter);
    QLineEdit* conversation_filter_input() const { return filter_input_; }

    // The first row that is unread and not muted, a pinned one before any other.
    std::optional<ConversationKey> first_unread_conversation() const;
    // The sum of the unread counts of the rows that are not muted, saturating.
    std::uint64_t unread_total() const;
    bool conversation_new_messages(const core::WorkerEvent& event) const;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::ChannelUpdated, K::ConversationSyncRequested>;
    void on(const E::ChannelUpdated& event);
    void on(const E::ConversationSyncRequested& event);

  private:
    WindowServices& services_;
    QLineEdit* filter_input_ = nullptr;
};

}  // namespace mirvok::window
