/*
 * Keeps the model's per-conversation state consistent: reactions, the message index, read cursors,
 * pending messages and the status text. The tables are keyed by conversation, and a missing entry
 * means nothing is recorded, so the queries look entries up without creating them. Cursors and
 * reaction sequences only move forward here, which makes late or repeated input harmless to them.
 */
#include "mirvok-session/session_model.hpp"

#include <algorithm>
#include <string_view>

#include "mirvok/input_checks.hpp"

namespace mirvok::session {

namespace {

template <class Map>
auto lookup(const Map& map, const ConversationKey& key) -> const typename Map::mapped_type* {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace

// The sequence is recorded for deletions too, so an older reaction arriving late cannot bring a
// deleted one back: after an add at 5 and a delete at 8, an add at 6 is ignored. A new pair starts
// at 0, so sequence 0 is never applied.
void ReactionState::apply(const MessageReaction& reaction) {
    std::uint64_t& applied = applied_seqs[{reaction.message_id, reaction.uid}];
    if (applied >= reaction.seq) {
        return;
    }
    applied = reaction.seq;
    if (!reaction.is_deleted) {
        by_message[reaction.message_id][reaction.uid] = reaction.emoji;
        return;
    }
    const auto message = by_message.find(reaction.message_id);
    if (message == by_message.end()) {
        return;
    }
    message->second.erase(reaction.uid);
    if (message->second.empty()) {
        by_message.erase(message);
    }
}

bool ReactionState::take_pending_toggle(const std::string& message_id) {
    return pending_toggles.erase(message_id) != 0;
}

// The count rises even for a message with no id, outbox id or sequence, because `indexed_messages`
// compares it with the list's size.
void MessageIndex::add(const ChatMessage& message) {
    ++indexed_count;
    if (!message.id.empty()) {
        ids.insert(message.id);
    }
    if (message.outbox_id) {
        outbox_ids.insert(*message.outbox_id);
    }
    if (message.seq != 0) {
        seqs.insert(message.seq);
    }
}

MessageIndex* SessionModel::indexed_messages(const ConversationKey& conversation) {
    const auto list = stored_messages.find(conversation);
    if (list == stored_messages.end()) {
        return nullptr;
    }
    MessageIndex& index = message_index[conversation];
    // Only a change in size is noticed here. An edit that keeps the size must drop the index
    // itself, or lookups would use old ids and sequences.
    if (index.indexed_count != list->second.size()) {
        index = MessageIndex{};
        for (const ChatMessage& m : list->second) {
            index.add(m);
        }
    }
    return &index;
}

bool SessionModel::apply_local_event(std::unique_ptr<core::WorkerEvent> event) {
    return apply_event(std::move(event), true);
}

// With the synced cursor at 40, marking 35 changes nothing. With it at 30 and the local cursor at
// 38, marking 35 keeps 38 but still clears the unread count. The row is checked first, so an
// unknown conversation gets no cursor.
void SessionModel::mark_read(const ConversationKey& conversation, std::uint64_t seq) {
    if (seq == 0) {
        return;
    }
    if (const auto* synced = lookup(synced_read_cursors, conversation); synced && *synced > seq) {
        return;
    }
    const auto row = std::ranges::find(conversation_rows, conversation, &ConversationSummary::key);
    if (row == conversation_rows.end()) {
        return;
    }
    std::uint64_t& cursor = read_cursors[conversation];
    cursor = std::max(cursor, seq);
    row->unread = 0;
}

std::uint64_t SessionModel::read_cursor(const ConversationKey& conversation) const {
    const auto* cursor = lookup(read_cursors, conversation);
    return cursor ? *cursor : 0;
}

bool SessionModel::is_message_hidden(const ConversationKey& conversation,
                                     const std::string& id) const {
    const auto* hidden = lookup(hidden_message_ids, conversation);
    return hidden && hidden->contains(id);
}

bool SessionModel::pending_message_visible(const PendingMessage& pending) const {
    const ChatMessage& message = pending.message;
    if (disbanded_groups.contains(message.conversation) ||
        is_message_hidden(message.conversation, message.id)) {
        return false;
    }
    const auto* cleared = lookup(clear_cursors, message.conversation);
    // The clear cursor is inclusive: at 20, sequence 20 is hidden and 21 shows.
    return !cleared || message.seq > *cleared;
}

bool SessionModel::remove_pending_message(const ConversationKey& conversation,
                                          const std::string& local_id) {
    const auto table = pending_messages.find(conversation);
    if (table == pending_messages.end()) {
        return false;
    }
    const bool removed = table->second.erase(local_id) != 0;
    // An empty table must go, since `timeline_revision` takes the mere presence of one as pending
    // messages.
    if (table->second.empty()) {
        pending_messages.erase(table);
    }
    return removed;
}

bool SessionModel::clear_network_error_status() {
    std::string_view tested = status_text;
    // A member-list failure shows the network text after its own prefix.
    if (tested.size() >= 24 && tested.starts_with(kMembersFailurePrefix)) {
        tested.remove_prefix(kMembersFailurePrefix.size());
    }
    // `tested` views `status_text`, so the answer is taken before the text is cleared.
    const bool network = is_network_error_text(tested);
    if (network) {
        status_text.clear();
    }
    return network;
}

std::pair<std::uint64_t, std::uint64_t> SessionModel::timeline_revision(
    const std::optional<ConversationKey>& conversation) const {
    // With the anchor's start at 7 and both revisions at 9, the result is 9 and 3, counting the
    // start itself. A pending message in the conversation, or an anchor that is behind or
    // elsewhere, gives 0 as the second value.
    if (history_anchor && history_anchor->revision == revision && conversation &&
        *conversation == history_anchor->conversation &&
        !pending_messages.contains(*conversation)) {
        return {revision, revision - history_anchor->start_revision + 1};
    }
    return {revision, 0};
}

}  // namespace mirvok::session
