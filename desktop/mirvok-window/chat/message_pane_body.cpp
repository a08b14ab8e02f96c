/*
 * Reduces the session model and the history feature's request records to one `PaneBody`, and draws
 * that value as a text, a loading hint or, for a timeline, nothing. The view stores no copy of the
 * value: `sync` sets the visibility of its three children from its argument, so it may be repeated
 * and called in any order. The retry button starts a history load and asks for a render; its
 * effect shows once a freshly computed value reaches `sync`.
 */
#include "mirvok-window/chat/message_pane_body.hpp"

#include <algorithm>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/chat_history/history_feature.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {
namespace {

using components::BoxStyle;
using components::rem;

}  // namespace

PaneBody message_pane_body(const session::SessionModel& session, const HistoryFeature& history) {
    if (!session.open_conversation) {
        return PaneBody::NoConversation;
    }
    const ConversationKey& open = *session.open_conversation;
    // Tested before any load state, so a running or failed reload does not replace messages
    // already held. A key in `pending_messages` is enough even when the stored list has length 0.
    if (session.conversation_messages(open).len() != 0 || session.pending_messages.contains(open)) {
        return PaneBody::Timeline;
    }
    // Comes before the failure test: a retry under way reads as loading even while `reload_needed`
    // still holds the conversation.
    if (history.history_requested(open)) {
        return PaneBody::Loading;
    }
    if (history.requests.reload_needed.contains(open)) {
        return PaneBody::Failed;
    }
    // Unread messages with none held locally mean there is something to fetch, so the pane must
    // not claim the conversation is empty.
    return history.conversation_has_unread(open) ? PaneBody::UnreadNotSynced : PaneBody::Empty;
}

bool offers_retry(PaneBody body) {
    return body == PaneBody::Failed || body == PaneBody::UnreadNotSynced;
}

PaneStateView::PaneStateView(WindowServices& services, HistoryFeature& history, QWidget* parent)
    : Box(BoxStyle{.direction = Qt::Horizontal,
                   .centre_cross = true,
                   .gap = rem(0.5),
                   .padding = QMargins(rem(1), rem(0.75), rem(1), rem(0.75))},
          parent),
      services_(services),
      history_(history) {
    setObjectName(QStringLiteral("message-pane-state"));
    loading_ = components::loading_hint(qtext(kLoadingMessagesText), this);
    loading_->setObjectName(QStringLiteral("message-pane-loading"));
    add(loading_);
    text_ = components::muted_text(QString(), this);
    text_->setObjectName(QStringLiteral("message-pane-state-text"));
    add(text_);
    retry_ = components::with_button_text(
        new components::Button(components::ButtonLook::Ghost, this), QStringLiteral("重试"));
    retry_->setObjectName(QStringLiteral("retry-conversation-history"));
    // The conversation is read at click time, not captured, so the load is for the one open then;
    // with none open the click only asks for a render.
    QObject::connect(retry_, &QAbstractButton::clicked, this, [this] {
        const session::SessionModel& session = services_.session_model();
        if (session.open_conversation) {
            history_.load_history(*session.open_conversation, false);
        }
        services_.request_render();
    });
    add(retry_);
    add_stretch();
    static_cast<QBoxLayout*>(box_layout())->setAlignment(Qt::AlignTop);
}

void PaneStateView::sync(PaneBody body) {
    loading_->setVisible(body == PaneBody::Loading);
    // Timeline and Loading keep the previous text, which is harmless because the label is hidden
    // for both and the other four states set it anew.
    text_->setVisible(body != PaneBody::Loading && body != PaneBody::Timeline);
    switch (body) {
        case PaneBody::NoConversation:
            text_->set_text(qtext(kChooseConversationText));
            break;
        case PaneBody::Failed:
            text_->set_text(qtext(kMessagesFailedText));
            break;
        case PaneBody::UnreadNotSynced:
            text_->set_text(qtext(kUnreadNotSyncedText));
            break;
        case PaneBody::Empty:
            text_->set_text(qtext(kNoMessagesText));
            break;
        case PaneBody::Timeline:
        case PaneBody::Loading:
            break;
    }
    retry_->setVisible(offers_retry(body));
}

}  // namespace mirvok::window
