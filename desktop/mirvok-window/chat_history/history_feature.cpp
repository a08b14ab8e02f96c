/*
 * Applies worker events to the page bookkeeping and the server-sync entries, and asks for new
 * syncs when history changes. Page events end in apply_page and failures in mark_failed; both work
 * on the in-flight, loaded and reload-needed sets, so a handler's order of steps decides what they
 * see.
 */
#include "mirvok-window/chat_history/history_feature.hpp"

#include <memory>

#include "mirvok/input_checks.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

bool has_stored_messages(const session::SessionModel& session,
                         const ConversationKey& conversation) {
    // An entry with an empty list counts as no messages.
    const auto found = session.stored_messages.find(conversation);
    return found != session.stored_messages.end() && !found->second.empty();
}

}  // namespace

void HistoryFeature::mark_failed(const ConversationKey& conversation) {
    // A conversation loaded before with messages still has something to show; one loaded but empty
    // is marked for another load.
    if (!requests.in_flight.contains(conversation) &&
        !(requests.loaded.contains(conversation) &&
          has_stored_messages(services_.session_model(), conversation))) {
        requests.reload_needed.insert(conversation);
    }
}

void HistoryFeature::apply_page(const ConversationKey& conversation, bool reloaded) {
    if (!reloaded) {
        requests.in_flight.erase(conversation);
    }
    requests.reload_needed.erase(conversation);
    requests.loaded.insert(conversation);
    if (reloaded) {
        const auto sync = server_history_sync.find(conversation);
        // A finished reload leaves an idle entry, which can be fetched again; in any other state
        // the entry is dropped.
        if (sync != server_history_sync.end() && sync->second == history_sync::kReloading) {
            sync->second = history_sync::kIdle;
        } else if (sync != server_history_sync.end()) {
            server_history_sync.erase(sync);
        }
    }
}

void HistoryFeature::refresh_history(const ConversationKey& conversation, bool state_changed) {
    const session::SessionModel& session = services_.session_model();
    const bool open = session.is_open(conversation);
    // A closed conversation whose state changed is synced even without messages, while a mere hint
    // for it requests at most the extras.
    if (open || state_changed) {
        request_history_sync(conversation);
    }
    if (open || has_stored_messages(session, conversation)) {
        services_.submit(std::make_unique<WorkerRequest::SyncMessageExtras>(conversation));
    }
}

void HistoryFeature::on(const E::HistoryLoadFailed& event) {
    // The page request ended; leaving it in flight would block every later load.
    requests.in_flight.erase(event.conversation);
    if (services_.session_model().is_open(event.conversation) &&
        is_network_error_text(event.text)) {
        // An existing entry keeps its state; failure is recorded only where there was none.
        server_history_sync.try_emplace(event.conversation, history_sync::kFailed);
    }
    // Must follow the erase above: mark_failed skips a conversation still in flight, so it would
    // not be marked for reloading.
    mark_failed(event.conversation);
}

void HistoryFeature::on(const E::ConversationStatusText& event) {
    if (event.retryable) {
        // Only an existing entry turns failed; a retryable text creates none.
        if (const auto sync = server_history_sync.find(event.conversation);
            sync != server_history_sync.end()) {
            sync->second = history_sync::kFailed;
        }
    } else {
        server_history_sync.erase(event.conversation);
    }
    mark_failed(event.conversation);
}

void HistoryFeature::on(const E::HistoryPageLoaded& event) {
    apply_page(event.conversation, false);
}

void HistoryFeature::on(const E::HistoryPageReloaded& event) {
    apply_page(event.conversation, true);
}

void HistoryFeature::on(const E::CachedHistoryLoaded& event) {
    const ConversationKey& key = event.conversation;
    // Checked before apply_page, which clears the in-flight mark. The server is asked only if this
    // page was requested and its conversation is still open.
    if (requests.in_flight.contains(key) && services_.session_model().is_open(key)) {
        sync_server_history(key);
    }
    apply_page(key, false);
}

void HistoryFeature::on(const E::ConversationRefreshHint& event) {
    refresh_history(event.conversation, false);
}

void HistoryFeature::on(const E::HistoryStateChanged& event) {
    refresh_history(event.conversation, true);
}

}  // namespace mirvok::window
