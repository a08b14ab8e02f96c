/*
 * Merges the service's view of the conversation list and unread counts with what the user has
 * already read locally. `read_cursors` holds the local positions and `synced_read_cursors` the
 * highest position taken from unread snapshots; both are keyed by conversation and outlive a
 * replaced list. List snapshots and server cursors retire local cursors, while unread snapshots
 * are reduced by them. Events for a conversation without a row leave the list unchanged.
 */
#include "mirvok-session/conversation_events.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "mirvok-session/session_lists.hpp"
#include "mirvok/unread_snapshot.hpp"

namespace mirvok::session {

namespace {

// a − b, stopping at 0.
std::uint64_t saturating_minus(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

}  // namespace

bool handle(SessionModel& model, WorkerEvent::ConversationRemoved& event) {
    const ConversationKey& conversation = event.conversation;
    // With both cursors gone, a conversation that comes back later is judged by the service's data
    // alone, even if its positions are lower than before.
    model.synced_read_cursors.erase(conversation);
    model.read_cursors.erase(conversation);
    std::erase_if(model.conversation_rows,
                  [&](const ConversationSummary& r) { return r.key == conversation; });
    if (model.is_open(conversation)) {
        model.open_conversation.reset();
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ConversationSettingChanged& event) {
    if (ConversationSummary* row = find_row(model.conversation_rows, event.conversation)) {
        (event.muted_setting ? row->muted : row->pinned) = event.value;
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ConversationListSnapshot& event) {
    std::vector<ConversationSummary>& snapshot = event.rows;
    // Must come before the index is built, since `first_row` stores positions that a later removal
    // would shift.
    remove_conversations_in_set(snapshot, model.disbanded_groups);
    // The first snapshot row of each conversation, found without a scan per row.
    std::unordered_map<ConversationKey, std::size_t> first_row;
    first_row.reserve(snapshot.size());
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        first_row.try_emplace(snapshot[i].key, i);
    }
    for (ConversationSummary& current : model.conversation_rows) {
        const auto found = first_row.find(current.key);
        if (found == first_row.end()) {
            // The position is recorded before the push, so it is exactly where the row lands.
            // Appending leaves the earlier positions valid, and a second old row with the same key
            // finds this one instead of being appended again.
            first_row.emplace(current.key, snapshot.size());
            snapshot.push_back(std::move(current));
            continue;
        }
        const auto cursor = model.read_cursors.find(current.key);
        if (cursor == model.read_cursors.end()) {
            continue;
        }
        ConversationSummary& incoming = snapshot[found->second];
        // With current activity 100 and incoming 120 the cursor is dropped and the incoming count
        // stands. With 100 and 100 the cursor stays, and a row already read has its incoming count
        // set to 0. An incoming row without a time is never newer; a current row without one is
        // older than any time.
        const bool server_newer =
            incoming.last_activity_at &&
            (!current.last_activity_at || *current.last_activity_at < *incoming.last_activity_at);
        if (server_newer) {
            model.read_cursors.erase(cursor);
        } else if (current.unread == 0) {
            incoming.unread = 0;
        }
    }
    fill_person_titles(snapshot, model.directory_entries);
    model.conversation_rows = std::move(snapshot);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ReadCursors& event) {
    for (const auto& [conversation, server] : event.read_to) {
        const auto local = model.read_cursors.find(conversation);
        // A local cursor at 10 is dropped for a server cursor at 12, but one at 12 stays, because
        // equal does not count as passed.
        if (local != model.read_cursors.end() && local->second < server) {
            model.read_cursors.erase(local);
        }
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::UnreadCleared& event) {
    if (ConversationSummary* row = find_row(model.conversation_rows, event.conversation)) {
        row->unread = 0;
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ReadCursorUpdated& event) {
    if (ConversationSummary* row = find_row(model.conversation_rows, event.conversation)) {
        row->unread = event.unread;
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::UnreadSnapshotApplied& event) {
    const ConversationKey& conversation = event.conversation;
    const std::uint64_t unread = event.snapshot.unread;
    const std::uint64_t latest = event.snapshot.last_seq;
    const std::uint64_t read = event.snapshot.read_to;
    const std::uint64_t covered = max_of_seq_pair(event.snapshot);
    const auto synced = model.synced_read_cursors.find(conversation);
    // A snapshot behind the synced position arrived late and is ignored; an equal one is still
    // applied.
    if (synced != model.synced_read_cursors.end() && synced->second > covered) {
        return false;
    }
    // Recorded before the check below, so the synced position advances even when the row's count
    // is left alone.
    model.synced_read_cursors.insert_or_assign(conversation, covered);
    const auto local = model.read_cursors.find(conversation);
    if (local != model.read_cursors.end() &&
        has_incoming_after(model, local->second, covered, conversation)) {
        return false;
    }
    std::uint64_t count = unread;
    // Takes off what was read locally beyond the server's position. With unread 5, read 10, latest
    // 15 and local 13, 3 are taken off and 2 remain. A local cursor of 20 is capped at 15, which
    // gives 0. A local cursor below 10 leaves the count at 5.
    if (local != model.read_cursors.end() && local->second >= read) {
        count = saturating_minus(unread, saturating_minus(std::min(local->second, latest), read));
    }
    if (ConversationSummary* row = find_row(model.conversation_rows, conversation)) {
        row->unread = count;
    }
    return false;
}

}  // namespace mirvok::session
