/*
 * Builds both screens of the main window once, then switches between them from the session's
 * state. `WindowShell::sync` picks the screen and passes the sync on to that screen's widgets,
 * among them the title bar, which reads the window's state afresh. The title bar's buttons act on
 * the window through the shared `ChatWindow`, and since its window may be absent, minimise,
 * maximise and the bar's sync test for it first.
 */
#include "mirvok-window/window_shell.hpp"

#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/layout/title_bar.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat/workspace.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/login/login_texts.hpp"
#include "mirvok-window/login/sign_in_screen.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::rem;
using components::Role;

constexpr int kMinimiseIcon = 34;
constexpr int kMaximiseIcon = 35;
constexpr int kRestoreIcon = 36;
using components::kCloseIcon;

}  // namespace

WorkspaceTitleBar::WorkspaceTitleBar(ChatWindow& chat, QWidget* parent)
    : Box(BoxStyle{.direction = Qt::Horizontal,
                   .centre_cross = true,
                   .border_width = 1,
                   .border_edges = components::kBottom,
                   .border = Role::Border,
                   .fill = Role::Background,
                   .no_shrink = true,
                   .fixed_height = rem(2.25)},
          parent),
      chat_(chat) {
    setObjectName(QStringLiteral("workspace-title-bar"));
    auto* drag = new components::DragArea;
    drag->setObjectName(QStringLiteral("workspace-drag-area"));
    auto* drag_row = new QHBoxLayout(drag);
    drag_row->setContentsMargins(rem(0.75), 0, 0, 0);
    auto* title = new components::TextBlock(QStringLiteral("MIRVOK"), components::kTitleText);
    title->setObjectName(QStringLiteral("workspace-title"));
    drag_row->addWidget(title, 0, Qt::AlignVCenter);
    drag_row->addStretch();
    // The drag area takes the width the buttons leave, which keeps them at the far end of the bar.
    drag->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    add(drag, true);

    auto* minimise = components::title_bar_button(QStringLiteral("minimize-workspace"),
                                                  qtext(kMinimiseText), kMinimiseIcon);
    QObject::connect(minimise, &QAbstractButton::clicked, this, [this] {
        if (chat_.own_window) {
            chat_.own_window->showMinimized();
        }
    });
    add(minimise);
    maximise_ = components::title_bar_button(QStringLiteral("maximize-workspace"),
                                             qtext(kMaximiseText), kMaximiseIcon);
    // Decides by the window's state at the click, not by the icon shown. The handler leaves the
    // button alone: its text and icon follow at the next `sync()`.
    QObject::connect(maximise_, &QAbstractButton::clicked, this, [this] {
        if (!chat_.own_window) {
            return;
        }
        if (chat_.own_window->isMaximized()) {
            chat_.own_window->showNormal();
        } else {
            chat_.own_window->showMaximized();
        }
    });
    add(maximise_);
    auto* close = components::title_bar_button(QStringLiteral("close-workspace"),
                                               qtext(kCloseMainText), kCloseIcon);
    // Goes straight to the hiding path that a close request takes while signed in, so the draft is
    // saved and playback closed before the window hides.
    QObject::connect(close, &QAbstractButton::clicked, this, [this] { chat_.hide_to_tray(); });
    add(close);
    // Needs `maximise_` to be set, as `sync()` dereferences it.
    sync();
}

// Without a window the button offers maximise.
void WorkspaceTitleBar::sync() {
    const bool maximised = chat_.own_window && chat_.own_window->isMaximized();
    components::set_title_bar_button(*maximise_, qtext(maximised ? kRestoreText : kMaximiseText),
                                     maximised ? kRestoreIcon : kMaximiseIcon);
}

WindowShell::WindowShell(ChatWindow& chat, QWidget* parent) : QStackedWidget(parent), chat_(chat) {
    setObjectName(QStringLiteral("window-shell"));
    sign_in_ = new SignInScreen(chat.features().login, chat);
    addWidget(sign_in_);

    // QFrame's own `Box` would hide the widget's name here.
    auto* column = new components::Box(BoxStyle{
        .fill = Role::Background, .text = components::TextStyle{.color = Role::Foreground}});
    // The member is a plain `QWidget`, enough for switching pages; the local `column` keeps the
    // `Box` type that `add` needs.
    workspace_ = column;
    workspace_->setObjectName(QStringLiteral("workspace"));
    title_bar_ = new WorkspaceTitleBar(chat);
    column->add(title_bar_);
    workspace_body_ = new Workspace(chat, chat.features());
    // Set before the first `sync()` below, so the chat already points at this shell's pane when
    // the workspace syncs. The pane belongs to this shell's workspace, and building another shell
    // for the same chat would redirect the pointer.
    chat.message_pane = &workspace_body_->message_pane();
    column->add(workspace_body_, true);
    addWidget(workspace_);
    // Picks the right page at once; otherwise a signed-in session would start on the sign-in
    // screen, the first page added.
    sync();
}

// Syncs just the screen being shown. The other may grow stale while hidden, which is harmless to
// the display because switching to it syncs it in the same call.
void WindowShell::sync() {
    if (chat_.session.own_user_id.empty()) {
        setCurrentWidget(sign_in_);
        sign_in_->sync();
    } else {
        setCurrentWidget(workspace_);
        title_bar_->sync();
        workspace_body_->sync();
    }
}

// The parent, when given, deletes the shell; with a null parent that falls to the caller.
WindowShell* render_shell(ChatWindow& chat, QWidget* parent) {
    return new WindowShell(chat, parent);
}

}  // namespace mirvok::window
