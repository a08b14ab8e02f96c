// The periodic resubmission of what the worker refused: the one deferred page request and member
// request while their conversation is still open.
#include <utility>

#include "mirvok-window/chat_history/history_feature.hpp"

namespace mirvok::window {

bool HistoryFeature::retry_deferred_requests() {
    const session::SessionModel& session = services_.session_model();
    bool resubmitted = false;
    // Taken before loading: while it is deferred the page counts as requested.
    if (std::optional<ConversationKey> deferred = std::exchange(requests.deferred_history, {});
        deferred && session.is_open(*deferred)) {
        resubmitted = load_history(*deferred, true);
    }
    if (std::optional<ConversationKey> deferred = std::exchange(requests.deferred_members, {});
        deferred && session.is_open(*deferred)) {
        load_group_members(*deferred);
    }
    return resubmitted;
}

}  // namespace mirvok::window
