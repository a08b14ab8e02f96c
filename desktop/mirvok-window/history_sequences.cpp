// The frame's sequence that joins the history feature to the timeline's read reports: the
// periodic retry, which submits the queued read reports before the deferred history requests.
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

}  // namespace mirvok::window
