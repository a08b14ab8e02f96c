// Actions on a message row that post to the worker, and the role test the row's menu asks.
#include <algorithm>
#include <memory>

#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/groups/group_roles.hpp"

namespace mirvok::window {

// Does nothing unless the conversation is open and the outbox entry is neither being retried nor
// in flight, so repeated clicks do not post it twice once the session shows either state.
void TimelineFeature::retry_outbox_message(const ConversationKey& conversation,
                                           std::uint32_t outbox_id) {
    const session::SessionModel& session = services_.session_model();
    if (!session.is_open(conversation) || session.retrying_outbox_ids.contains(outbox_id) ||
        session.outbox_in_flight.contains(outbox_id)) {
        return;
    }
    const auto list = session.stored_messages.find(conversation);
    if (list == session.stored_messages.end()) {
        return;
    }
    // The stored list must still hold the user's own copy, without a sequence number and
    // definitely failed. An uncertain send is refused, because it may have arrived and a retry
    // could duplicate it.
    const bool own_failed_copy = std::ranges::any_of(list->second, [&](const ChatMessage& m) {
        return m.outbox_id == outbox_id && m.seq == 0 && m.send_failed && !m.send_uncertain &&
               m.sender == session.own_user_id;
    });
    if (!own_failed_copy) {
        return;
    }
    // The retry is recorded only once the command is accepted; otherwise the entry would look busy
    // with nothing running.
    if (services_.post_command(
            std::make_unique<core::WorkerRequest::RetryOutboxMessage>(outbox_id, conversation))) {
        services_.bookkeeping().record_outbox_retry(outbox_id);
    }
}

bool TimelineFeature::is_group_manager(const ConversationKey& conversation) const {
    return window::is_group_manager(services_.session_model(), conversation);
}

}  // namespace mirvok::window
