// `Workspace`: the signed-in main window's body. On every window sync it computes one
// `WorkspaceLayout` from its width, the model and the features, then sets the navigation rail, the
// left pane (the conversation pane, list_width wide; in a narrow window it fills the width, and
// gives way to the message pane while a conversation is open there), the resize handle (not in a
// narrow window) and the message pane. Escape closes the topmost of the workspace's overlays (one
// per press, in a fixed order) and then gives the composer the focus; with nothing to close the key
// goes on to the window. Ctrl+F, anywhere in the window, opens the message search pane, which
// then stands in the left pane in the conversation pane's place.
#pragma once

#include <QWidget>

class QShortcut;

#include <memory>
#include <string>

#include "mirvok-session/session_model.hpp"
#include "mirvok-window/chat/workspace_layout.hpp"

namespace mirvok::components {
class Box;
}

namespace mirvok::window {

class AnnouncementEditorView;
class ConversationPane;
class ListResizeHandle;
class MessagePane;
class NavigationRail;
class PacketSenderPanel;
class PreviewPane;
class SearchPane;
class WindowServices;
struct WindowFeatures;

class Workspace final : public QWidget {
  public:
    Workspace(WindowServices& services, WindowFeatures& features, QWidget* parent = nullptr);
    ~Workspace() override;
    void sync();

    const WorkspaceLayout& layout() const { return layout_; }
    NavigationRail& rail() const { return *rail_; }
    ConversationPane& conversation_pane() const { return *conversations_; }
    SearchPane& search_pane() const { return *search_pane_; }
    MessagePane& message_pane() const { return *messages_; }
    PreviewPane& preview_pane() const { return *preview_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    WindowServices& services_;
    WindowFeatures& features_;
    WorkspaceLayout layout_;
    NavigationRail* rail_;
    components::Box* left_;
    ConversationPane* conversations_;
    SearchPane* search_pane_;
    QShortcut* search_shortcut_;
    ListResizeHandle* handle_;
    MessagePane* messages_;
    // The open attachment's panel, over the whole workspace.
    std::unique_ptr<PreviewPane> preview_;
    // The red-packet sender over the whole window.
    PacketSenderPanel* packet_sender_;
    // The announcement editor over the whole window.
    AnnouncementEditorView* announcement_editor_;
};

// The status line of a sync: the status text; with none and no conversation open, the closed
// conversation's notice.
std::string workspace_status_line(const session::SessionModel& session);

}  // namespace mirvok::window
