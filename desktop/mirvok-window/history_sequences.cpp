// The frame's sequences that join the history feature to the timeline's read marking and follow
// flag: the periodic retry, which submits the queued read reports before the deferred history
// requests, and the older page near the top of the visible range.
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

bool ChatWindow::retry_deferred_requests() {
    TimelineFeature& timeline = features_->timeline;
    timeline.flush_read_reports();
    // Only raised here: the flag also stands for new messages not yet read (the event frame sets
    // it just before this runs), which clearing it would never report.
    if (session.open_conversation && timeline.read_reports.contains(*session.open_conversation)) {
        timeline.read_receipts_pending = true;
    }
    return features_->history.retry_deferred_requests();
}

void ChatWindow::load_older_history_if_near_top() {
    TimelineFeature& timeline = features_->timeline;
    if (features_->history.load_older_history_if_near_top(timeline.timeline.first_visible_index(),
                                                          timeline.timeline.last_visible_index())) {
        // Only the flag: the page must not pull the timeline to its newest message.
        timeline.follow_newest = false;
    }
}

}  // namespace mirvok::window
