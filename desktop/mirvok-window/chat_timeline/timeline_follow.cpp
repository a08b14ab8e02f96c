// The timeline feature's following of the newest message: whether it is in view, the jump to the
// end, and a fresh list for a new conversation.
#include "mirvok-window/chat_timeline/timeline_feature.hpp"

namespace mirvok::window {

bool TimelineFeature::timeline_at_bottom() const {
    return !timeline.is_below_view(timeline.sync_state().rows.size());
}

void TimelineFeature::scroll_timeline_to_end() {
    timeline.scroll_to_end();
    services_.request_render();
}

void TimelineFeature::reset_timeline() {
    timeline = ChatTimeline();
}

void TimelineFeature::jump_to_newest() {
    follow_newest = true;
    unseen_new_messages.clear();
    scroll_timeline_to_end();
}

void TimelineFeature::jump_to_latest() {
    timeline.scroll_target.reset();
    jump_to_newest();
    if (read_receipts_pending && services_.in_foreground()) {
        send_read_receipts();
    }
}

}  // namespace mirvok::window
