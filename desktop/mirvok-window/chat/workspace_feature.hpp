// The workspace's own state: the rail's view, the message search pane, the left pane's dragged
// width and its drag, the panels over the message pane and the group sidebar's group, and the
// held media refresh. It owns the search, group-name and invite inputs of those panels and closes
// the panels one at a time for Escape, in a fixed order, and past them the composer's edit; it
// claims no event.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/chat/overlay_slots.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/groups/group_sidebar_state.hpp"
#include "mirvok-window/media/file_preview.hpp"
#include "mirvok-window/window_services.hpp"

class QLineEdit;

namespace mirvok::window {

class WorkspaceFeature {
  public:
    WorkspaceFeature(WindowServices& services, ComposerFeature& composer)
        : services_(services), composer_(composer) {}

    std::uint8_t nav_view = 0;  // 0 conversations, 1 contacts directory
    bool message_search_open = false;
    // Set only by a drag; lasts as long as the record and is never saved.
    std::optional<float> list_width;
    bool list_resize_active = false;
    float list_resize_start_x = 0;
    float list_resize_start_width = 0;
    // A media cache clear holds back media and group-data requests.
    bool media_refresh_held = false;
    // The panels over the message pane.
    OverlaySlots overlays;
    // The media feature's file preview, which Escape closes after the clipboard-image dialog and
    // which keeps the focus while open; set by the workspace view.
    std::optional<FilePreview>* file_preview = nullptr;
    std::optional<ConversationKey> group_sidebar_target;
    GroupSidebarState group_sidebar;
    // The rail's settings tab and own avatar; set by the utility windows for as long as they live.
    std::function<void()> open_system_settings;
    std::function<void()> open_personal_settings;

    // The frame builds the inputs (their order is the tab order) and hands them over here.
    void attach_inputs(QLineEdit& message_search, QLineEdit& group_settings_name,
                       QLineEdit& invite_search);
    QLineEdit* message_search_input() const { return message_search_input_; }
    QLineEdit* group_settings_name_input() const { return group_settings_name_input_; }
    QLineEdit* invite_search_input() const { return invite_search_input_; }

    bool contacts_view_shown() const { return nav_view == 1; }

    // Closes the topmost panel; true when the key is spent (a saving announcement editor spends it
    // and stays). False when no panel was open.
    bool close_topmost_overlay();
    // True when a panel that keeps the focus is still open: the composer does not take it.
    bool overlay_keeps_focus() const;
    // Each true when it closed something; the saving red-packet form and announcement editor
    // stay.
    bool close_red_packet_form();
    bool close_announcement_editor();
    // Forgets the sidebar's avatar requests, its search input, its editor (even while saving)
    // and its group; true when one was shown.
    bool close_group_sidebar();
    // Closes the message search pane and drops a located message waiting for it.
    bool clear_located_message();
    // Escape in the workspace: closes the topmost panel, else the composer's edit, then gives the
    // composer the focus unless a panel keeps it; false when there was nothing to close.
    bool close_overlay_on_escape();

    using Claims = EventClaims<>;

  private:
    WindowServices& services_;
    ComposerFeature& composer_;
    QLineEdit* message_search_input_ = nullptr;
    QLineEdit* group_settings_name_input_ = nullptr;
    QLineEdit* invite_search_input_ = nullptr;
};

}  // namespace mirvok::window
