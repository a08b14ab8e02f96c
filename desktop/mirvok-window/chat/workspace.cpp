/*
 * Builds the window body's panes once and from then on only shows, hides, sizes and updates them.
 * `sync` is where that happens: it computes the layout and the status line first, passes them to
 * the panes that need them, and ends with the inline video and the stacking of the overlays. Input
 * handlers arrange nothing themselves; Escape and the search shortcut go to a feature, and a
 * resize asks the services for a render.
 */
#include "mirvok-window/chat/workspace.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>

#include "mirvok-components/style.hpp"
#include "mirvok-window/chat/conversation_pane.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat/nav_rail.hpp"
#include "mirvok-window/chat/preview_pane.hpp"
#include "mirvok-window/groups/announcement_editor.hpp"
#include "mirvok-window/red_packets/packet_sender_panel.hpp"
#include "mirvok-window/search/search_pane.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/workspace_overlays.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::Role;

namespace {
constexpr int kInlineVideoMinWidth = 540;
}  // namespace

std::string workspace_status_line(const session::SessionModel& session) {
    if (session.status_text.empty() && !session.open_conversation &&
        session.closed_conversation_notice) {
        return *session.closed_conversation_notice;
    }
    return session.status_text;
}

Workspace::Workspace(WindowServices& services, WindowFeatures& features, QWidget* parent)
    : QWidget(parent), services_(services), features_(features) {
    setObjectName(QStringLiteral("workspace-root"));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rail_ = new NavigationRail(services_, features_.workspace, features_.directory, this);
    row->addWidget(rail_);
    left_ = new Box(BoxStyle{.fill = Role::SidebarBackground, .min_height = 0}, this);
    left_->setObjectName(QStringLiteral("left-pane"));
    conversations_ = new ConversationPane(services_, features_, left_);
    left_->add(conversations_, true);
    search_pane_ = new SearchPane(services_, features_, left_);
    // Shown only while the search is open; until then it adds nothing to the window's minimum.
    search_pane_->hide();
    left_->add(search_pane_, true);
    // Ctrl+F anywhere in the window; enabled only while it may open the pane, so that otherwise
    // the key goes on to the focused widget.
    search_shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    search_shortcut_->setContext(Qt::WindowShortcut);
    QObject::connect(search_shortcut_, &QShortcut::activated, this,
                     [this] { features_.message_search.search_shortcut(); });
    row->addWidget(left_);
    handle_ = new ListResizeHandle(services_, features_.workspace, this);
    row->addWidget(handle_);
    messages_ = new MessagePane(services_, features_, this);
    row->addWidget(messages_, 1);
    // The preview and the two panels below are not added to `row`, so they take no part in its
    // division of the width.
    preview_ = std::make_unique<PreviewPane>(services_, features_.media, this);
    features_.workspace.file_preview = &features_.media.file_preview;
    packet_sender_ = new PacketSenderPanel(services_, features_.red_packets, *this);
    announcement_editor_ =
        new AnnouncementEditorView(features_.group_sidebar, features_.workspace.overlays, *this);
}

// Defined here because the header only declares `PreviewPane`, and `std::unique_ptr` needs the
// full type to destroy it.
Workspace::~Workspace() = default;

void Workspace::sync() {
    WorkspaceFeature& workspace = features_.workspace;
    layout_ = workspace_layout(WorkspaceInputs{
        .viewport_width = static_cast<float>(width()),
        .rem = static_cast<float>(components::rem(1)),
        .message_search_open = workspace.message_search_open,
        .nav_view = workspace.nav_view,
        .directory_page = features_.directory.directory_page,
        .dragged_width = workspace.list_width,
        .conversation_open = services_.session_model().open_conversation.has_value(),
    });
    if (layout_.narrow && workspace.list_resize_active) {
        // The handle is gone with the wide layout.
        workspace.list_resize_active = false;
    }
    const std::string status = workspace_status_line(services_.session_model());
    rail_->sync();

    // Qualified, because `Workspace::layout()` hides the one from `QWidget` and returns the
    // `WorkspaceLayout`.
    auto* row = static_cast<QHBoxLayout*>(QWidget::layout());
    if (layout_.narrow) {
        // `setFixedWidth` in the wide branch sets both limits, so both are reset here; otherwise
        // the pane would keep its last wide width and could not fill the narrow window.
        left_->setMinimumWidth(0);
        left_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        left_->setFixedWidth(static_cast<int>(layout_.list_width));
    }
    row->setStretchFactor(left_, layout_.narrow ? 1 : 0);
    left_->setVisible(!layout_.compact_chat);
    conversations_->setVisible(!workspace.message_search_open);
    conversations_->sync(layout_, status);
    search_pane_->setVisible(workspace.message_search_open);
    search_pane_->sync(width());
    search_shortcut_->setEnabled(features_.message_search.search_shortcut_allowed());
    handle_->setVisible(!layout_.narrow);
    handle_->sync(layout_);
    // With `narrow` true, `compact_chat` decides which of the two panes stands: the messages when
    // it is set, the left pane when not. In a wide window the messages always show.
    messages_->setVisible(!layout_.narrow || layout_.compact_chat);
    messages_->sync(layout_, status);
    preview_->sync(features_.preview_opening.image_viewer_window() != nullptr);
    packet_sender_->sync();
    announcement_editor_->sync();
    // The inline video may play while the timeline shows: wide enough, or the compact chat, and
    // no located context in its place. False stops it after this update.
    InlineVideoFeature& inline_video = features_.inline_video;
    // At 600 px without a located context this is true; at 500 px it also takes the compact chat.
    inline_video.timeline_visible = (width() >= kInlineVideoMinWidth || layout_.compact_chat) &&
                                    !features_.located.located_context_shown();
    // Runs once control is back in the event loop and reads `timeline_visible` then, so the value
    // of a later sync counts. With `this` as context the call is dropped if the workspace is gone.
    QTimer::singleShot(0, this, [this] {
        features_.inline_video.start_video_thumbnail(features_.inline_video.timeline_visible);
    });
    // A workspace without a parent is its own window, so there is no enclosing window whose
    // overlays could be restacked.
    if (window() != this) {
        restack_workspace_overlays(
            *window(),
            OverlayHiders{
                .file_preview = features_.media.file_preview.has_value(),
                .media_player_window = features_.media_playback.media_player().has_value(),
                .image_viewer_window = features_.preview_opening.image_viewer_window() != nullptr,
            });
    }
}

void Workspace::keyPressEvent(QKeyEvent* event) {
    // Accepting the event ends it here, so one press is not also handled further up; ignoring it
    // sends it on to the parent widget.
    if (event->key() == Qt::Key_Escape && features_.workspace.close_overlay_on_escape()) {
        event->accept();
        return;
    }
    event->ignore();
}

void Workspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // `layout_` is derived from the width, so a new size calls for a new sync.
    services_.request_render();
}

}  // namespace mirvok::window
