/*
 * Turns the timeline's set of picked ids into a list of message copies at each sync, and lets the
 * merge and delete buttons act on that list. The pick itself belongs to the timeline feature: the
 * clear button empties it there and requests a render, and the bar follows when `sync` runs again.
 * Deleting passes through a confirmation that holds its own copy of the messages.
 */
#include "mirvok-window/chat/selection_bar.hpp"

#include <QHBoxLayout>

#include <memory>
#include <utility>

#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/message_flow/confirmations_open.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/message_flow/message_scans.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

namespace {

using components::Button;
using components::ButtonLook;
using components::rem;

Button* selection_button(const char* id, const char* text, ButtonLook look, QWidget* parent) {
    auto* button = components::with_button_text(new Button(look, parent), QString::fromUtf8(text));
    button->setObjectName(QString::fromLatin1(id));
    button->setAccessibleName(QString::fromUtf8(text));
    return button;
}

}  // namespace

// Walks the loaded messages instead of the picked ids, which gives timeline order and drops ids
// that are not loaded. With a, b and c picked, b not forwardable and c not loaded, the result is a
// alone, and only a's type decides whether merging is blocked.
MessageSelection message_selection(const session::SessionModel& session,
                                   const std::unordered_set<std::string>& picked) {
    MessageSelection out;
    // Returning early leaves `merge_blocked` at its default of true.
    if (!session.open_conversation || picked.empty()) {
        return out;
    }
    bool all_kinds_forward = true;
    for (const ChatMessage& m : session.conversation_messages(*session.open_conversation)) {
        if (picked.contains(m.id) && is_forwardable(m)) {
            all_kinds_forward = all_kinds_forward && forward_type_allowed(m);
            out.messages.push_back(m);
        }
    }
    // The emptiness test is needed because `all_kinds_forward` is still true when no message
    // matched.
    out.merge_blocked = out.messages.empty() || !all_kinds_forward;
    return out;
}

// The messages are taken by value and moved into the request, so a later sync that replaces the
// bar's list cannot change what an open question will delete.
void confirm_delete_selected_messages(WindowServices& services, const QObject& alive,
                                      MessageConfirmations& open,
                                      std::vector<ChatMessage> selected) {
    confirm_message_change(
        services, alive, open, QStringLiteral("删除所选消息？"), QStringLiteral("删除"),
        std::make_unique<core::WorkerRequest::DeleteMessages>(std::move(selected)));
}

SelectionBar::SelectionBar(WindowServices& services, WindowFeatures& features, QWidget* parent)
    : QWidget(parent), services_(services), features_(features) {
    setObjectName(QStringLiteral("selection-bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rem(1.25), rem(0.5), rem(1.25), rem(0.5));
    row->setSpacing(rem(0.5));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("selection-count"));
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(components::program_font(13, 400));
    row->addWidget(count_, 1, Qt::AlignVCenter);
    clear_ = selection_button("clear-forward-selection", "取消选择", ButtonLook::Ghost, this);
    merge_ = selection_button("merge-forward-selection", "合并转发", ButtonLook::Default, this);
    delete_ = selection_button("delete-selected-messages", "删除", ButtonLook::Default, this);
    for (Button* button : {clear_, merge_, delete_}) {
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    QObject::connect(clear_, &QAbstractButton::clicked, this, [this] {
        features_.timeline.selected_message_ids.clear();
        services_.request_render();
    });
    QObject::connect(merge_, &QAbstractButton::clicked, this, [this] {
        features_.forward.open_forward(
            collect_forward_selection(selected_, services_.session_model()));
        services_.request_render();
    });
    QObject::connect(delete_, &QAbstractButton::clicked, this, [this] {
        confirm_delete_selected_messages(services_, *this, features_.timeline.message_confirmations,
                                         selected_);
        services_.request_render();
    });
    setVisible(false);
}

// Visibility follows the raw pick, not the count. If the only picked message is not loaded, the
// bar shows a count of 0 with merge and delete disabled, and the pick can still be cleared.
void SelectionBar::sync() {
    const std::unordered_set<std::string>& picked = features_.timeline.selected_message_ids;
    setVisible(!picked.empty());
    MessageSelection selection = message_selection(services_.session_model(), picked);
    const std::size_t n = selection.messages.size();
    count_->setText(QStringLiteral("已选 %1 条消息").arg(n));
    merge_->setEnabled(!selection.merge_blocked);
    // The tooltip needs n > 0 because an empty selection is blocked too, but not on account of a
    // message type.
    merge_->setToolTip(n > 0 && selection.merge_blocked ? qtext(kMergeBlockedTip) : QString());
    delete_->setEnabled(n > 0);
    selected_ = std::move(selection.messages);
}

}  // namespace mirvok::window
