// `render_shell`: the main window's two screens in one stacked widget, chosen on every sync by
// the session's own user id alone: the sign-in screen while it is empty, else the workspace
// title bar (the drag area with "MIRVOK", minimise, maximise or restore following the window
// state, and close, which hides the window) over the workspace.
#pragma once

#include <QStackedWidget>

#include "mirvok-components/button.hpp"
#include "mirvok-components/style.hpp"

namespace mirvok::window {

class ChatWindow;
class SignInScreen;
class Workspace;

class WorkspaceTitleBar final : public components::Box {
  public:
    explicit WorkspaceTitleBar(ChatWindow& chat, QWidget* parent = nullptr);
    void sync();

  private:
    ChatWindow& chat_;
    components::Button* maximise_;
};

class WindowShell final : public QStackedWidget {
  public:
    explicit WindowShell(ChatWindow& chat, QWidget* parent = nullptr);
    void sync();

    SignInScreen& sign_in() const { return *sign_in_; }
    Workspace& workspace() const { return *workspace_body_; }

  private:
    ChatWindow& chat_;
    SignInScreen* sign_in_;
    QWidget* workspace_;
    WorkspaceTitleBar* title_bar_;
    Workspace* workspace_body_;
};

WindowShell* render_shell(ChatWindow& chat, QWidget* parent);

}  // namespace mirvok::window
