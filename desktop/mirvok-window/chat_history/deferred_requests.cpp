// The periodic resubmission of what the worker refused: queued read reports, and the one deferred
// page request and member request while their conversation is still open.
#include <utility>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

bool ChatWindow::retry_deferred_requests() {
    TimelineFeature& timeline = features().timeline;
    timeline.flush_read_reports();
    // Only raised here: the flag also stands for new messages not yet read (the event frame sets
    // it just before this runs), which clearing it would never report.
    if (session.open_conversation && timeline.read_reports.contains(*session.open_conversation)) {
        timeline.read_receipts_pending = true;
    }
    bool resubmitted = false;
    // Taken before loading: while it is deferred the page counts as requested.
    if (std::optional<ConversationKey> deferred = std::exchange(history.deferred_history, {});
        deferred && session.is_open(*deferred)) {
        resubmitted = load_history(*deferred, true);
    }
    if (std::optional<ConversationKey> deferred = std::exchange(history.deferred_members, {});
        deferred && session.is_open(*deferred)) {
        load_group_members(*deferred);
    }
    return resubmitted;
}

}  // namespace mirvok::window
