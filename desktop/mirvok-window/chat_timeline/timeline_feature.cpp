/*
 * Sends the worker the timeline's read reports and sync requests, and turns worker events into
 * further requests. The event handlers read the session model and act only on the open
 * conversation; events for other conversations are dropped here. Read reports wait in a map keyed
 * by conversation until the worker accepts them.
 */
#include "mirvok-window/chat_timeline/timeline_feature.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include "mirvok-window/message_flow/message_scans.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void TimelineFeature::flush_read_reports() {
    // The entry is only read, so a report the worker refuses stays whole in the map for the next
    // flush.
    std::erase_if(read_reports, [this](const auto& entry) {
        const auto& [conversation, report] = entry;
        return services_.submit(std::make_unique<WorkerRequest::MarkConversationRead>(
            conversation, report.message_ids, report.read_seq));
    });
}

bool TimelineFeature::request_reaction_sync(const ConversationKey& conversation) {
    const session::SessionModel& session = services_.session_model();
    const auto state = session.reaction_states.find(conversation);
    // Without stored reaction state the sync starts from 0.
    const std::uint64_t cursor =
        state == session.reaction_states.end() ? 0 : state->second.synced_seq;
    return services_.submit(std::make_unique<WorkerRequest::SyncReactions>(cursor, conversation));
}

void TimelineFeature::on(const E::ReadCursors& event) {
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation) {
        return;
    }
    const ConversationKey open = *session.open_conversation;
    const auto cursor = event.read_to.find(open);
    if (cursor == event.read_to.end()) {
        return;
    }
    const auto stored = session.stored_messages.find(open);
    const std::span<const ChatMessage> loaded =
        stored == session.stored_messages.end() ? std::span<const ChatMessage>{} : stored->second;
    // History is loaded only when the cursor is past the newest loaded message: newest 40 with
    // cursor 42 loads, cursor 40 does not. With nothing loaded the newest counts as 0.
    if (max_message_seq({loaded}).value_or(0) < cursor->second) {
        services_.submit(std::make_unique<WorkerRequest::LoadHistory>(open));
    }
}

void TimelineFeature::on(const E::PinnedMessagesSyncRequested& event) {
    if (services_.session_model().is_open(event.conversation)) {
        services_.submit(std::make_unique<WorkerRequest::SyncPinnedMessages>(event.conversation));
    }
}

void TimelineFeature::on(const E::ReactionsSyncRequested& event) {
    if (services_.session_model().is_open(event.conversation)) {
        request_reaction_sync(event.conversation);
    }
}

}  // namespace mirvok::window
