// The window's side of the timeline list: whether the newest message is in view, the jump to
// the end, a fresh list for a new conversation, and what follows a change of the visible range.
#include "mirvok-window/chat_window.hpp"

namespace mirvok::window {

bool ChatWindow::timeline_at_bottom() const {
    return !timeline.is_below_view(timeline.sync_state().rows.size());
}

void ChatWindow::scroll_timeline_to_end() {
    timeline.scroll_to_end();
    request_render();
}

// A new open conversation gets a new list state; its first sync is a reset to the end.
void ChatWindow::reset_timeline() {
    timeline = ChatTimeline();
}

void ChatWindow::after_timeline_scroll(bool near_top) {
    set_follow_bottom(timeline_at_bottom());
    if (near_top) {
        load_older_history_if_near_top();
    }
    request_render();
}

}  // namespace mirvok::window
