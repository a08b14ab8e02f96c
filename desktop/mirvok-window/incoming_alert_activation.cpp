// The hand-off of a clicked toast into the record: the token check, the waiting activation and
// its application once the account is signed in and the conversation listed.
#include <algorithm>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_lifecycle.hpp"

namespace mirvok::window {

// A null token is refused before the comparison, since it would otherwise equal a record token
// that is null too. The local reference is released before the activation runs.
void ChatWindow::handle_toast_activation(const std::string& user_id,
                                         const ConversationKey& conversation,
                                         NotificationTokenRef token) {
    const bool current = token && token == features_->conversations.notification_token;
    token.reset();
    if (current) {
        queue_toast_activation(user_id, conversation);
    }
}

void ChatWindow::queue_toast_activation(const std::string& user_id,
                                        const ConversationKey& conversation) {
    // Signed out with no restore under way, there is no sign-in to wait for, so the click is
    // dropped.
    if (session.own_user_id.empty() && !session_restore_pending) {
        return;
    }
    // There is one slot: a later click replaces one still waiting.
    features_->conversations.pending_toast_activation =
        PendingToastActivation{user_id, conversation};
    apply_pending_toast_activation();
}

// Waits without changing the slot while no account is signed in or the conversation has no row; a
// different account discards it.
void ChatWindow::apply_pending_toast_activation() {
    std::optional<PendingToastActivation>& pending =
        features_->conversations.pending_toast_activation;
    if (!pending || session.own_user_id.empty()) {
        return;
    }
    if (pending->user_id != session.own_user_id) {
        pending.reset();
        return;
    }
    const auto& rows = session.conversation_rows;
    if (std::ranges::find(rows, pending->conversation, &core::ConversationSummary::key) ==
        rows.end()) {
        return;
    }
    // The slot is emptied before the conversation opens, so a nested call finds nothing to apply a
    // second time.
    const ConversationKey conversation = std::exchange(pending, std::nullopt)->conversation;
    if (own_window) {
        bring_window_to_front(*own_window);
    }
    activate_conversation(conversation, std::nullopt);
}

}  // namespace mirvok::window
