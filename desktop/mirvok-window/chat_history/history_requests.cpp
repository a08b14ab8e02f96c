/*
 * Turns the window's wishes for message pages, server history and group members into worker
 * requests that `submit` may refuse. Pages and server syncs run on separate tracks: pages through
 * the sets in `requests`, syncs through a state per conversation in `server_history_sync`. The
 * tracks meet in `history_requested`, where a running sync also holds back a page, and in
 * `load_history`, which restarts a failed sync instead of asking for a page. Sync changes end in
 * `post_sync_entries`, so suspension is checked in one place.
 */
#include "mirvok-window/chat_history/history_requests.hpp"

#include <algorithm>
#include <memory>

#include "mirvok-window/chat_history/history_feature.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void HistoryRequests::forget(const ConversationKey& conversation) {
    in_flight.erase(conversation);
    reload_needed.erase(conversation);
    loaded.erase(conversation);
}

// A deferred page counts as requested, so asking again does not submit it a second time. Idle and
// failed syncs do not count.
bool HistoryFeature::history_requested(const ConversationKey& conversation) const {
    if (requests.in_flight.contains(conversation) || requests.deferred_history == conversation) {
        return true;
    }
    const auto sync = server_history_sync.find(conversation);
    return sync != server_history_sync.end() &&
           (sync->second == history_sync::kLoading || sync->second == history_sync::kReloading);
}

bool HistoryFeature::has_sequenced_message(const ConversationKey& conversation) const {
    const session::SessionModel& session = services_.session_model();
    const auto stored = session.stored_messages.find(conversation);
    return stored != session.stored_messages.end() &&
           std::ranges::any_of(stored->second, [](const ChatMessage& m) { return m.seq != 0; });
}

// True only when a page request was accepted now. `force` skips the failed-sync and already-loaded
// checks, but not the check for a request under way.
bool HistoryFeature::load_history(const ConversationKey& conversation, bool force) {
    const auto post_page = [&] {
        // Cleared even if the submission is refused, because `deferred_history` then carries the
        // request.
        requests.reload_needed.erase(conversation);
        if (!services_.submit(std::make_unique<WorkerRequest::LoadHistory>(conversation))) {
            requests.deferred_history = conversation;
            return false;
        }
        requests.in_flight.insert(conversation);
        return true;
    };
    if (force) {
        return !history_requested(conversation) && post_page();
    }
    // Restarting the sync returns false, since no page was requested. While syncs are suspended
    // the failed state stays and the page checks below run instead.
    if (const auto sync = server_history_sync.find(conversation);
        !account_.connection.server_sync_suspended && sync != server_history_sync.end() &&
        sync->second == history_sync::kFailed) {
        sync->second = history_sync::kIdle;
        post_sync_entries();
        return false;
    }
    if (history_requested(conversation)) {
        return false;
    }
    // Being marked loaded is not enough: a conversation holding only messages with sequence 0 is
    // still asked for.
    if (requests.loaded.contains(conversation) && !requests.reload_needed.contains(conversation) &&
        has_sequenced_message(conversation)) {
        return false;
    }
    return post_page();
}

void HistoryFeature::request_history_sync(const ConversationKey& conversation) {
    const auto [entry, created] =
        server_history_sync.try_emplace(conversation, history_sync::kIdle);
    if (!created) {
        if (entry->second == history_sync::kFailed) {
            entry->second = history_sync::kIdle;
        } else if (entry->second == history_sync::kLoading) {
            // A fetch is already running, so the wish is recorded in its state and no second
            // request is posted.
            entry->second = history_sync::kReloading;
        }
    }
    post_sync_entries();
}

// Unlike `request_history_sync`, this leaves an existing entry as it is, so a failed sync stays
// failed.
void HistoryFeature::sync_server_history(const ConversationKey& conversation) {
    server_history_sync.try_emplace(conversation, history_sync::kIdle);
    post_sync_entries();
}

void HistoryFeature::retry_sync_entries() {
    for (auto& [key, state] : server_history_sync) {
        if (state == history_sync::kFailed) {
            state = history_sync::kIdle;
        }
    }
    post_sync_entries();
}

void HistoryFeature::post_sync_entries() {
    // Entries left idle during a suspension are picked up by the next call after it ends.
    if (!account_.connection.server_sync_suspended) {
        fetch_idle_server_history();
    }
}

void HistoryFeature::fetch_idle_server_history() {
    for (auto& [key, state] : server_history_sync) {
        // The state is tested before submitting, and a refused entry stays idle for the next pass.
        if (state == history_sync::kIdle &&
            services_.submit(std::make_unique<WorkerRequest::LoadHistoryFromServer>(key))) {
            state = history_sync::kLoading;
        }
    }
}

void HistoryFeature::load_group_members(const ConversationKey& conversation) {
    if (services_.submit(std::make_unique<WorkerRequest::LoadGroupMembers>(conversation))) {
        requests.deferred_members.reset();
    } else {
        requests.deferred_members = conversation;
    }
}

bool HistoryFeature::conversation_has_unread(const ConversationKey& conversation) const {
    const auto& rows = services_.session_model().conversation_rows;
    const auto row = std::ranges::find(rows, conversation, &core::ConversationSummary::key);
    // A conversation without a row counts as read.
    return row != rows.end() && row->unread > 0;
}

void HistoryFeature::forget(const ConversationKey& conversation) {
    requests.forget(conversation);
    server_history_sync.erase(conversation);
}

}  // namespace mirvok::window
