#include "mirvok-window/workspace_overlays.hpp"

#include <algorithm>

namespace mirvok::window {

std::vector<WorkspaceOverlay> workspace_overlays(const OverlayConditions& c) {
    const bool preview = c.file_preview;
    const std::pair<WorkspaceOverlay, bool> stack[] = {
        {WorkspaceOverlay::AnnouncementEditor, c.announcement_editor},
        {WorkspaceOverlay::RedPacketSender, c.red_packet_sender},
        {WorkspaceOverlay::ForwardDialog, c.forward_dialog},
        {WorkspaceOverlay::LocatedContext, c.located_context && !c.located_in_pane && !preview},
        {WorkspaceOverlay::MessageDetail, c.message_detail && !preview && !c.media_player_window},
        {WorkspaceOverlay::AttachmentPreview,
         preview && !c.image_viewer_window && c.preview_drawable},
        {WorkspaceOverlay::ClipboardImageDialog, c.clipboard_image_dialog},
    };
    std::vector<WorkspaceOverlay> drawn;
    for (const auto& [overlay, shown] : stack) {
        if (shown) {
            drawn.push_back(overlay);
        }
    }
    return drawn;
}

void stack_workspace_overlays(const std::vector<WorkspaceOverlay>& drawn,
                              std::span<const OverlayLayer> layers) {
    for (const OverlayLayer& layer : layers) {
        if (std::ranges::find(drawn, layer.overlay) == drawn.end()) {
            for (QWidget* widget : layer.widgets) {
                widget->hide();
            }
        }
    }
    for (const WorkspaceOverlay overlay : drawn) {
        const auto layer = std::ranges::find(layers, overlay, &OverlayLayer::overlay);
        if (layer == layers.end()) {
            continue;
        }
        for (QWidget* widget : layer->widgets) {
            widget->show();
            widget->raise();
        }
    }
}

}  // namespace mirvok::window
