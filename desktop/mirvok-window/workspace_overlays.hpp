// The workspace's overlay stack: after the message pane, the overlays drawn in one fixed order,
// each when its condition holds, so a later one covers an earlier one. An attachment preview hides
// the detail panel and the located context's overlay form (without closing them), a media player
// window hides the detail panel, the full-screen image viewer hides the preview; a located context
// in its in-pane form is never an overlay. The backdrops only dim (they pass pointer events), and
// Escape keeps its own order, which is not the reverse of this one. UI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

namespace mirvok::window {

enum class WorkspaceOverlay : std::uint8_t {
    AnnouncementEditor,
    RedPacketSender,
    ForwardDialog,
    LocatedContext,
    MessageDetail,
    AttachmentPreview,
    ClipboardImageDialog,
};

// What the stack reads of the window's state at a render.
struct OverlayConditions {
    bool announcement_editor = false;
    bool red_packet_sender = false;
    bool forward_dialog = false;
    bool located_context = false;
    bool located_in_pane = false;
    bool message_detail = false;
    bool file_preview = false;
    // A media player window's record, with or without the message it plays.
    bool media_player_window = false;
    bool image_viewer_window = false;
    // The preview has something of its own to draw: content other than a player's, a failed
    // download, or content present without a playback preparation.
    bool preview_drawable = false;
    bool clipboard_image_dialog = false;
};

// The overlays drawn, bottom first.
std::vector<WorkspaceOverlay> workspace_overlays(const OverlayConditions& conditions);

// One overlay's widgets on the host (its backdrop, then its panel).
struct OverlayLayer {
    WorkspaceOverlay overlay;
    std::vector<QWidget*> widgets;
};

// Shows the layers of `drawn` and raises them in its order; hides the others, which stay built.
void stack_workspace_overlays(const std::vector<WorkspaceOverlay>& drawn,
                              std::span<const OverlayLayer> layers);

// What stands outside the overlays built on the main window and hides some of them.
struct OverlayHiders {
    bool file_preview = false;
    bool media_player_window = false;
    bool image_viewer_window = false;
};

// The overlays built on the main window `host`, told apart by their panels' names: stacked in
// the fixed order, the ones a file preview or a window hides hidden.
void restack_workspace_overlays(QWidget& host, const OverlayHiders& hiders);

}  // namespace mirvok::window
