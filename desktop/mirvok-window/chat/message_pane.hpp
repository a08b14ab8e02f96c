// `MessagePane`: the open conversation's pane ("chat-file-drop"): the header row (the way back
// to the list in the narrow layout, details with the avatar and title, per-conversation search,
// the group sidebar toggle and the chat background button), the body (the timeline view or the
// state line that says why there is none), the status line and the composer. Synced by the
// workspace on every coalesced refresh. It takes dropped files only while nothing else holds the
// composer's attachment slot, and outlines itself in the accent colour while exactly one file is
// dragged over it.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "mirvok-components/button.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/chat/workspace_layout.hpp"
#include "mirvok/chat_message.hpp"

class QStackedWidget;

namespace mirvok::window {

class AvatarView;
class ClipboardImageDialogView;
class ForwardDialogView;
class GroupSidebar;
class DetailPanelView;
class PaneStateView;
class LocatedView;
class LocatedPopup;
class SelectionBar;
class TimelineBanners;
class TimelineJumpControls;
class Composer;
class TimelineView;
class WindowServices;
struct WindowFeatures;

inline constexpr std::string_view kNoConversationTitle = "选择会话";

// The list row's title of a conversation; none when it is not listed.
std::optional<std::string> listed_title(const session::SessionModel& session,
                                        const std::optional<ConversationKey>& conversation);
// The open conversation's listed title, else "选择会话".
std::string open_conversation_title(const session::SessionModel& session);

// "chat-title-" + kind + ":" + channel id, or "chat-title-None".
QString chat_title_id(const std::optional<ConversationKey>& conversation);

class MessagePane final : public QWidget {
  public:
    MessagePane(WindowServices& services, WindowFeatures& features, QWidget* parent = nullptr);

    void sync(const WorkspaceLayout& layout, const std::string& status_line);
    TimelineView& timeline() const { return *timeline_; }
    GroupSidebar& group_sidebar() const { return *sidebar_; }
    // Whether the pane takes dropped files now.
    bool accepts_files() const;
    bool drop_highlighted() const { return highlighted_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void toggle_group_sidebar();
    void leave_to_list();
    // The "chat-background" button's menu, built from what is in effect now.
    void open_background_menu();

    WindowServices& services_;
    WindowFeatures& features_;
    components::Box* header_;
    components::Button* back_;
    components::Box* details_;
    AvatarView* avatar_;
    components::SelectableLabel* title_;
    components::Button* search_;
    components::Button* sidebar_toggle_;
    components::Button* background_;
    QPointer<QMenu> background_menu_;
    QStackedWidget* body_;
    TimelineView* timeline_;
    PaneStateView* state_;
    LocatedView* located_;
    LocatedPopup* located_popup_;
    TimelineBanners* banners_;
    TimelineJumpControls* jump_controls_;
    SelectionBar* selection_bar_;
    QLabel* status_;
    Composer* composer_;
    ClipboardImageDialogView* clipboard_image_dialog_;
    ForwardDialogView* forward_dialog_;
    DetailPanelView* detail_panel_;
    GroupSidebar* sidebar_;
    bool highlighted_ = false;
};

}  // namespace mirvok::window
