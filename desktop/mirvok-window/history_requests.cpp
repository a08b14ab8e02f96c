/*
 * Decides when a conversation's history is asked for, along two tracks: pages requested from the
 * worker, tracked by the sets and the deferred slot in `history`, and server syncs, tracked by a
 * state per conversation in `server_history_sync`. A page load first looks at the sync state, so a
 * failed sync is restarted instead of a page being posted.
 */
#include "mirvok-window/history_requests.hpp"

#include <algorithm>
#include <memory>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void HistoryRequests::forget(const ConversationKey& conversation) {
    in_flight.erase(conversation);
    reload_needed.erase(conversation);
    loaded.erase(conversation);
}

bool ChatWindow::history_requested(const ConversationKey& conversation) const {
    // A deferred request counts as requested, so asking again does not submit it a second time.
    if (history.in_flight.contains(conversation) || history.deferred_history == conversation) {
        return true;
    }
    const auto sync = server_history_sync.find(conversation);
    return sync != server_history_sync.end() &&
           (sync->second == history_sync::kLoading || sync->second == history_sync::kReloading);
}

bool ChatWindow::has_sequenced_message(const ConversationKey& conversation) const {
    const auto stored = session.stored_messages.find(conversation);
    return stored != session.stored_messages.end() &&
           std::ranges::any_of(stored->second, [](const ChatMessage& m) { return m.seq != 0; });
}

bool ChatWindow::load_history(const ConversationKey& conversation, bool force) {
    const auto post_page = [&] {
        // Cleared when the page is posted, not when it arrives, so a mark set while the page is in
        // flight still causes another load.
        history.reload_needed.erase(conversation);
        if (!submit(std::make_unique<WorkerRequest::LoadHistory>(conversation))) {
            history.deferred_history = conversation;
            return false;
        }
        history.in_flight.insert(conversation);
        return true;
    };
    if (force) {
        // Force skips the failed-sync restart and the loaded check, but still never doubles a
        // pending request.
        return !history_requested(conversation) && post_page();
    }
    // While syncing is suspended, a failed entry keeps its state and the call goes on to the page
    // checks below.
    if (const auto sync = server_history_sync.find(conversation);
        !features().account.connection.server_sync_suspended && sync != server_history_sync.end() &&
        sync->second == history_sync::kFailed) {
        sync->second = history_sync::kIdle;
        post_sync_entries();
        return false;
    }
    if (history_requested(conversation)) {
        return false;
    }
    // A loaded conversation whose stored messages all have seq 0, or that has none, is loaded
    // again.
    if (history.loaded.contains(conversation) && !history.reload_needed.contains(conversation) &&
        has_sequenced_message(conversation)) {
        return false;
    }
    return post_page();
}

void ChatWindow::request_history_sync(const ConversationKey& conversation) {
    const auto [entry, created] =
        server_history_sync.try_emplace(conversation, history_sync::kIdle);
    if (!created) {
        if (entry->second == history_sync::kFailed) {
            entry->second = history_sync::kIdle;
        } else if (entry->second == history_sync::kLoading) {
            // A sync already loading is marked instead of reset to idle, which records that
            // another was asked for meanwhile; idle and reloading entries stay as they are.
            entry->second = history_sync::kReloading;
        }
    }
    post_sync_entries();
}

void ChatWindow::retry_sync_entries() {
    for (auto& [key, state] : server_history_sync) {
        if (state == history_sync::kFailed) {
            state = history_sync::kIdle;
        }
    }
    post_sync_entries();
}

void ChatWindow::post_sync_entries() {
    if (!features().account.connection.server_sync_suspended) {
        fetch_idle_server_history();
    }
}

void ChatWindow::load_group_members(const ConversationKey& conversation) {
    // There is no check for a pending request here, unlike in `load_history`: each call submits.
    if (submit(std::make_unique<WorkerRequest::LoadGroupMembers>(conversation))) {
        history.deferred_members.reset();
    } else {
        history.deferred_members = conversation;
    }
}

bool ChatWindow::conversation_has_unread(const ConversationKey& conversation) const {
    const auto row =
        std::ranges::find(session.conversation_rows, conversation, &core::ConversationSummary::key);
    return row != session.conversation_rows.end() && row->unread > 0;
}

}  // namespace mirvok::window
