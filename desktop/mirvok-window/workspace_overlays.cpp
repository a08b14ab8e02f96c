#include "mirvok-window/workspace_overlays.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-components/layout/popup.hpp"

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

namespace {

// The panels' names of the overlays the main window holds.
const std::pair<const char*, WorkspaceOverlay> kOverlayPanels[] = {
    {"red-packet-sender", WorkspaceOverlay::RedPacketSender},
    {"forward-dialog", WorkspaceOverlay::ForwardDialog},
    {"message-context-popup", WorkspaceOverlay::LocatedContext},
    {"message-detail", WorkspaceOverlay::MessageDetail},
    {"attachment-preview", WorkspaceOverlay::AttachmentPreview},
    {"clipboard-image-dialog", WorkspaceOverlay::ClipboardImageDialog},
};

}  // namespace

void restack_workspace_overlays(QWidget& host, const OverlayHiders& hiders) {
    std::vector<OverlayLayer> layers;
    // No moc: a backdrop is told from the host's other children by its type itself.
    for (QObject* child : host.children()) {
        auto* backdrop = dynamic_cast<components::PopupBackdrop*>(child);
        QWidget* panel = backdrop != nullptr ? backdrop->panel() : nullptr;
        if (panel == nullptr) {
            continue;
        }
        for (const auto& [name, overlay] : kOverlayPanels) {
            if (panel->objectName() == QLatin1String(name)) {
                layers.push_back(OverlayLayer{overlay, {backdrop, panel}});
            }
        }
    }
    const auto built = [&](WorkspaceOverlay overlay) {
        return std::ranges::find(layers, overlay, &OverlayLayer::overlay) != layers.end();
    };
    // Each view builds its overlay while its own state asks for it; the stack adds the order and
    // what one overlay hides of another.
    const OverlayConditions conditions{
        .red_packet_sender = built(WorkspaceOverlay::RedPacketSender),
        .forward_dialog = built(WorkspaceOverlay::ForwardDialog),
        .located_context = built(WorkspaceOverlay::LocatedContext),
        .message_detail = built(WorkspaceOverlay::MessageDetail),
        .file_preview = hiders.file_preview,
        .media_player_window = hiders.media_player_window,
        .image_viewer_window = hiders.image_viewer_window,
        .preview_drawable = built(WorkspaceOverlay::AttachmentPreview),
        .clipboard_image_dialog = built(WorkspaceOverlay::ClipboardImageDialog),
    };
    stack_workspace_overlays(workspace_overlays(conditions), layers);
}

}  // namespace mirvok::window
