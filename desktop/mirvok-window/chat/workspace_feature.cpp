/*
 * Keeps the panels over the message pane in optional slots and closes them one at a time. Each
 * closer empties its own state and returns whether it held something, so close_topmost_overlay can
 * chain them with || and stop at the first that did. close_overlay_on_escape runs that chain,
 * falls back to the composer's edit, then settles the focus and asks for a render.
 */
#include "mirvok-window/chat/workspace_feature.hpp"

#include <QPlainTextEdit>

#include <utility>

namespace mirvok::window {

namespace {

// Empties a slot; true when it held something.
template <class T>
bool take(std::optional<T>& slot) {
    return std::exchange(slot, std::nullopt).has_value();
}

}  // namespace

void WorkspaceFeature::attach_inputs(QLineEdit& message_search, QLineEdit& group_settings_name,
                                     QLineEdit& invite_search) {
    // Borrowed pointers: the inputs must stay alive while used here, and the getters return null
    // until this has run.
    message_search_input_ = &message_search;
    group_settings_name_input_ = &group_settings_name;
    invite_search_input_ = &invite_search;
}

bool WorkspaceFeature::close_topmost_overlay() {
    OverlaySlots& o = overlays;
    if (o.announcement_editor && o.announcement_editor->saving) {
        // Nothing closes while the announcement is being saved, and the key is spent.
        return true;
    }
    // The order here is the closing order. A red-packet form that is sending reports false, so the
    // key passes on to the panels after it.
    return take(o.clipboard_image_dialog) || take(o.attachment_preview) ||
           (file_preview && take(*file_preview)) || take(o.message_detail) ||
           close_red_packet_form() || take(o.attachment_menu_for) || close_announcement_editor() ||
           close_group_sidebar() || take(o.forward_dialog) || clear_located_message();
}

bool WorkspaceFeature::overlay_keeps_focus() const {
    const OverlaySlots& o = overlays;
    return o.clipboard_image_dialog || o.attachment_preview ||
           (file_preview && file_preview->has_value()) || o.message_detail || message_search_open ||
           o.forward_dialog;
}

bool WorkspaceFeature::close_red_packet_form() {
    if (!overlays.red_packet_sender || overlays.red_packet_sender->sending) {
        return false;
    }
    overlays.red_packet_sender.reset();
    return true;
}

bool WorkspaceFeature::close_announcement_editor() {
    if (!overlays.announcement_editor || overlays.announcement_editor->saving) {
        return false;
    }
    overlays.announcement_editor.reset();
    return true;
}

bool WorkspaceFeature::close_group_sidebar() {
    // These three are cleared even when no group is shown; the target alone decides the result.
    group_sidebar.avatar_requested.clear();
    group_sidebar.member_search.reset();
    overlays.announcement_editor.reset();
    return std::exchange(group_sidebar_target, std::nullopt).has_value();
}

bool WorkspaceFeature::clear_located_message() {
    return std::exchange(message_search_open, false);
}

bool WorkspaceFeature::close_overlay_on_escape() {
    if (!close_topmost_overlay()) {
        if (!composer_.edit_target) {
            return false;
        }
        composer_.cancel_message_edit();
    }
    // Asked after the close: if the search pane is still open behind a preview just closed, the
    // composer does not take the focus.
    if (!overlay_keeps_focus()) {
        composer_.message_input()->setFocus(Qt::ShortcutFocusReason);
    }
    services_.request_render();
    return true;
}

}  // namespace mirvok::window
