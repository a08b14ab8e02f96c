#include "mirvok-window/chat/workspace.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "mirvok-components/style.hpp"
#include "mirvok-window/chat/conversation_pane.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat/nav_rail.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::Role;

std::string workspace_status_line(const ChatWindow& chat) {
    const session::SessionModel& session = chat.session;
    if (session.status_text.empty() && !session.open_conversation &&
        session.closed_conversation_notice) {
        return *session.closed_conversation_notice;
    }
    return session.status_text;
}

Workspace::Workspace(ChatWindow& chat, QWidget* parent) : QWidget(parent), chat_(chat) {
    setObjectName(QStringLiteral("workspace-root"));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rail_ = new NavigationRail(chat_, this);
    row->addWidget(rail_);
    left_ = new Box(BoxStyle{.fill = Role::SidebarBackground, .min_height = 0}, this);
    left_->setObjectName(QStringLiteral("left-pane"));
    conversations_ = new ConversationPane(chat_, left_);
    left_->add(conversations_, true);
    row->addWidget(left_);
    handle_ = new ListResizeHandle(chat_, this);
    row->addWidget(handle_);
    messages_ = new MessagePane(chat_, this);
    row->addWidget(messages_, 1);
}

void Workspace::sync() {
    WorkspaceFeature& workspace = chat_.features().workspace;
    layout_ = workspace_layout(WorkspaceInputs{
        .viewport_width = static_cast<float>(width()),
        .rem = static_cast<float>(components::rem(1)),
        .message_search_open = workspace.message_search_open,
        .nav_view = workspace.nav_view,
        .directory_page = chat_.features().directory.directory_page,
        .dragged_width = workspace.list_width,
        .conversation_open = chat_.session.open_conversation.has_value(),
    });
    if (layout_.narrow && workspace.list_resize_active) {
        // The handle is gone with the wide layout.
        workspace.list_resize_active = false;
    }
    const std::string status = workspace_status_line(chat_);
    rail_->sync();

    auto* row = static_cast<QHBoxLayout*>(QWidget::layout());
    if (layout_.narrow) {
        left_->setMinimumWidth(0);
        left_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        left_->setFixedWidth(static_cast<int>(layout_.list_width));
    }
    row->setStretchFactor(left_, layout_.narrow ? 1 : 0);
    left_->setVisible(!layout_.compact_chat);
    conversations_->setVisible(!workspace.message_search_open);
    conversations_->sync(layout_, status);
    handle_->setVisible(!layout_.narrow);
    handle_->sync(layout_);
    messages_->setVisible(!layout_.narrow || layout_.compact_chat);
    messages_->sync(layout_, status);
}

void Workspace::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && chat_.close_overlay_on_escape()) {
        event->accept();
        return;
    }
    event->ignore();
}

void Workspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    chat_.request_render();
}

bool ChatWindow::close_overlay_on_escape() {
    WorkspaceFeature& workspace = features_->workspace;
    if (!workspace.close_topmost_overlay()) {
        if (!features_->composer.edit_target) {
            return false;
        }
        features_->composer.cancel_message_edit();
    }
    if (!workspace.overlay_keeps_focus()) {
        features_->composer.message_input()->setFocus(Qt::ShortcutFocusReason);
    }
    request_render();
    return true;
}

}  // namespace mirvok::window
