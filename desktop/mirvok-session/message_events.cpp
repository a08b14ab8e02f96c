/*
 * Applies received messages, queued sends and later changes to them to the lists, conversation
 * rows and outbox sets of the session model. A send enters as a local copy with an outbox id; its
 * result later confirms that copy, marks it failed or folds it into the received copy of the same
 * message. A received message passes filters and a duplicate test before it touches the revision,
 * the unread count or the row order. Finding the newest message relies on lists sorted by
 * sequence, with unsequenced messages last. Pending messages wait in a table of their own.
 */
#include "mirvok-session/message_events.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "mirvok-session/session_lists.hpp"
#include "mirvok/decimal_text.hpp"

namespace mirvok::session {

namespace {

// The newest sequenced message: the last one before the run of sequence 0 at the end.
const ChatMessage* newest_sequenced(std::span<const ChatMessage> list) {
    // The binary search needs a sorted list. For sequences 5, 8, 0, 0 it stops at the first 0, and
    // the message before it, 8, is returned; an empty list or one of zeros alone gives null. The
    // pointer must not be used after the list changes.
    const auto unsequenced = std::ranges::lower_bound(
        list, UINT64_MAX, {}, [](const ChatMessage& m) { return order_seq(m.seq); });
    return unsequenced == list.begin() ? nullptr : &*(unsequenced - 1);
}

bool at_or_above(const ByConversation<std::uint64_t>& cursors, const ConversationKey& key,
                 std::uint64_t seq) {
    const auto cursor = cursors.find(key);
    return cursor != cursors.end() && cursor->second >= seq;
}

constexpr std::string_view kForwardQueuedText = "转发已加入发送队列";

std::vector<ChatMessage>* find_list(SessionModel& model, const ConversationKey& key) {
    // Avoids operator[], so asking about a conversation that is not loaded creates no empty list.
    const auto found = model.stored_messages.find(key);
    return found == model.stored_messages.end() ? nullptr : &found->second;
}

// The first row of the conversation whose preview is `old_text` takes `new_text`.
void replace_preview(SessionModel& model, const ConversationKey& key, const std::string& old_text,
                     const std::string& new_text) {
    // Matching the old text keeps a row that already shows something else, such as a newer queued
    // send, from being overwritten.
    const auto row = std::ranges::find_if(
        model.conversation_rows,
        [&](const ConversationSummary& r) { return r.key == key && r.preview == old_text; });
    if (row != model.conversation_rows.end()) {
        row->preview = new_text;
    }
}

// The row shows the list's last message, or nothing when the list is empty.
void show_last_message(ConversationSummary& row, const std::vector<ChatMessage>& list) {
    row.preview = list.empty() ? std::string() : list.back().text;
    row.last_activity_at = list.empty() ? std::nullopt : list.back().sent_at;
}

// The local copy of a queued send goes into its list; the row shows its text and, unless the row
// is already newer, its time.
bool apply_queued_copy(SessionModel& model, ChatMessage message) {
    // Refers into message, so the open test and the list lookup come before the insertion that
    // moves the message away.
    const ConversationKey& conversation = message.conversation;
    if (model.disbanded_groups.contains(conversation)) {
        return false;
    }
    if (ConversationSummary* row = find_row(model.conversation_rows, conversation)) {
        row->preview = message.text;
        if (message.sent_at &&
            (!row->last_activity_at || *message.sent_at >= *row->last_activity_at)) {
            row->last_activity_at = message.sent_at;
        }
    }
    const bool open = model.is_open(conversation);
    std::vector<ChatMessage>& list = model.stored_messages[conversation];
    insert_message_sorted(list, std::move(message));
    return open;
}

// Where a queued send's local copy lies; a null list means that none was found. The position holds
// only until the list is sorted or erased from.
struct OutboxCopy {
    const ConversationKey* conversation = nullptr;
    std::vector<ChatMessage>* list = nullptr;
    std::size_t at = 0;
};

// The outbox id alone does not tell the conversation, so the lists are searched in turn until the
// first match.
OutboxCopy find_outbox_copy(SessionModel& model, std::uint32_t outbox_id) {
    for (auto& [key, list] : model.stored_messages) {
        const auto found =
            std::ranges::find(list, std::optional(outbox_id), &ChatMessage::outbox_id);
        if (found != list.end()) {
            return {&key, &list, static_cast<std::size_t>(found - list.begin())};
        }
    }
    return {};
}

bool apply_deletions(SessionModel& model, const ConversationKey& conversation,
                     std::vector<std::string>& message_ids) {
    std::unordered_set<std::string> ids(std::make_move_iterator(message_ids.begin()),
                                        std::make_move_iterator(message_ids.end()));
    if (std::vector<ChatMessage>* list = find_list(model, conversation); list && !list->empty()) {
        // Read before the removal, since afterwards the back is another message.
        const bool last_removed = ids.contains(list->back().id);
        remove_messages_with_ids(*list, ids);
        ConversationSummary* row = find_row(model.conversation_rows, conversation);
        if (last_removed && row) {
            show_last_message(*row, *list);
        }
    }
    // Recorded even when no list is loaded, so that later pages and received messages with these
    // ids are held back. merge takes entries out of ids, so it comes after the removal that needs
    // them.
    model.hidden_message_ids[conversation].merge(ids);
    return false;
}

}  // namespace

bool apply_message_received(SessionModel& model, ChatMessage message, bool in_view) {
    // A copy, because the key is still needed after the message has been moved into the list.
    const ConversationKey conversation = message.conversation;
    if (model.disbanded_groups.contains(conversation) ||
        model.is_message_hidden(conversation, message.id)) {
        return false;
    }
    if (message.seq != 0 && at_or_above(model.clear_cursors, conversation, message.seq)) {
        return false;
    }
    const bool open = model.is_open(conversation);
    const bool own = message.sender == model.own_user_id;
    // Whether a read cursor already covers the message: with one at 30, sequence 28 does not raise
    // the unread count, 31 can. A message without a sequence is never covered.
    const bool counted =
        message.seq != 0 && (at_or_above(model.synced_read_cursors, conversation, message.seq) ||
                             at_or_above(model.read_cursors, conversation, message.seq));

    std::vector<ChatMessage>& list = model.stored_messages[conversation];
    // Compared before the insertion, which can invalidate the pointer. A message without a
    // sequence counts as newest, since it sorts to the end.
    const ChatMessage* newest_stored = newest_sequenced(list);
    const bool newest = message.seq == 0 || !newest_stored || message.seq >= newest_stored->seq;

    MessageIndex& index = *model.indexed_messages(conversation);  // the list was made above
    const std::size_t position = message_insert_position(list, message);
    // The insert position falls behind an equal sequence, so one neighbour is enough: 7 into 5, 7,
    // 9 gets position 2, and position 1 holds 7. A duplicate leaves before the revision, rows and
    // unread count change, so a message delivered twice counts once.
    const bool duplicate =
        (!message.id.empty() && index.ids.contains(message.id)) ||
        (message.outbox_id && index.outbox_ids.contains(*message.outbox_id)) ||
        (message.seq != 0 && position > 0 && list[position - 1].seq == message.seq);
    if (duplicate) {
        return false;
    }

    if (open) {
        ++model.revision;
        // Only a message at the end touches the anchor. If history_anchor_follows accepts the
        // current one, its start is kept, so a run of appended messages forms one span: with start
        // 5 and the revision now 7 it becomes 5 to 7, otherwise 7 to 7.
        if (position == list.size()) {
            const std::uint64_t start = history_anchor_follows(model, conversation, model.revision)
                                            ? model.history_anchor->start_revision
                                            : model.revision;
            model.history_anchor = HistoryAnchor{conversation, start, model.revision};
        }
    }

    const std::optional<std::int64_t> sent_at = message.sent_at;
    std::string text = message.text;
    index.add(message);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(message));

    auto& rows = model.conversation_rows;
    const auto found = std::ranges::find(rows, conversation, &ConversationSummary::key);
    const bool new_row = found == rows.end();
    // The row is taken out and put back at the front or at this index, which is still right
    // because only this row was removed. A new row goes to the front.
    const std::size_t row_position = static_cast<std::size_t>(found - rows.begin());
    ConversationSummary row = new_row ? placeholder_row(conversation) : std::move(*found);
    if (!new_row) {
        rows.erase(found);
    }

    // A late message changes neither preview nor place: with 9 loaded, an incoming 7 goes into the
    // list while the row stays as it is. If either time is missing, the sequence alone decides.
    const bool newer =
        new_row ||
        (newest && (!row.last_activity_at || !sent_at || *sent_at >= *row.last_activity_at));
    if (newer) {
        row.preview = std::move(text);
        if (sent_at) {
            row.last_activity_at = sent_at;
        }
    }
    // An open conversation that is out of view still counts. At the largest value the count stays,
    // since one more would wrap to 0.
    if (!(open && in_view) && !own && !counted &&
        row.unread != std::numeric_limits<std::uint64_t>::max()) {
        ++row.unread;
    }
    fill_person_titles(std::span(&row, 1), model.directory_entries);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(newer ? 0 : row_position),
                std::move(row));
    return open;
}

bool handle(SessionModel& model, WorkerEvent::ForwardQueued& event) {
    model.status_text = kForwardQueuedText;
    return apply_queued_copy(model, std::move(event.message));
}

bool handle(SessionModel& model, WorkerEvent::LocalMessageQueued& event) {
    return apply_queued_copy(model, std::move(event.message));
}

bool handle(SessionModel& model, WorkerEvent::MessageQueued& event) {
    // Cleared first, so the flag goes even when the copy is refused for a disbanded group.
    model.send_pending = false;
    return apply_queued_copy(model, std::move(event.message));
}

bool handle(SessionModel& model, WorkerEvent::PendingMessages& event) {
    if (!model.pending_message_visible(event.pending)) {
        return false;
    }
    const ChatMessage& message = event.pending.message;
    const bool open = model.is_open(message.conversation);
    auto& table = model.pending_messages[message.conversation];
    const auto earlier = table.find(message.id);
    // The revision rises only for a new id or a changed sequence; other changes replace the entry
    // without it.
    if (open && (earlier == table.end() || earlier->second.message.seq != message.seq)) {
        ++model.revision;
    }
    // A copy of the id, since message refers into the event that the next call moves from.
    std::string id = message.id;
    table.insert_or_assign(std::move(id), std::move(event.pending));
    return open;
}

bool handle(SessionModel& model, WorkerEvent::StreamMessage& event) {
    // The removal comes first, so the entry goes even when its conversation is not open.
    return model.remove_pending_message(event.conversation, event.message_id) &&
           model.is_open(event.conversation);
}

bool handle(SessionModel& model, WorkerEvent::PendingMessageConfirmed& event, bool in_view) {
    model.remove_pending_message(event.message.conversation, event.message.id);
    PendingMessage confirmed{std::move(event.message), {}};
    if (!model.pending_message_visible(confirmed)) {
        return false;
    }
    ChatMessage& message = confirmed.message;
    const std::vector<ChatMessage>* list = find_list(model, message.conversation);
    // A loaded id goes through as an update, which raises no unread count; a new one gets the
    // duplicate test, unread count and row handling of a received message.
    if (list && messages_contain_id(*list, message.id)) {
        return model.apply_event(std::make_unique<WorkerEvent::MessageUpdated>(std::move(message)),
                                 in_view);
    }
    return model.apply_event(std::make_unique<WorkerEvent::MessageReceived>(std::move(message)),
                             in_view);
}

bool handle(SessionModel& model, WorkerEvent::MessageUpdated& event) {
    ChatMessage& merged = event.message;
    std::vector<ChatMessage>* list = find_list(model, merged.conversation);
    if (!list) {
        return false;
    }
    const auto stored = std::ranges::find(*list, merged.id, &ChatMessage::id);
    if (stored == list->end()) {
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(stored - list->begin());
    // A copy that would take another message's sequence or outbox id stands for a different
    // message: it is not applied, so the list keeps one copy of each.
    if (collides_with_other(*list, at, merged)) {
        return false;
    }
    // A message without a sequence is never the newest sequenced one, so its update leaves the row
    // alone.
    const bool newest = &*stored == newest_sequenced(*list);
    merged.merge_edit_or_recall(*stored);
    // The row is found by the stored text, so this comes before the stored copy is overwritten,
    // and after the merge, so that the row gets the merged text.
    if (newest) {
        replace_preview(model, merged.conversation, stored->text, merged.text);
    }
    if (!merged.sent_at) {
        merged.sent_at = stored->sent_at;
    }
    // Compared before the move and used after it: a changed sequence can break the order that
    // newest_sequenced needs.
    const bool reorder = merged.seq != stored->seq;
    *stored = std::move(merged);
    if (reorder) {
        sort_messages_by_seq(*list);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::MessagesStored& event) {
    for (ChatMessage& message : event.messages) {
        const ConversationKey conversation = message.conversation;
        if (model.disbanded_groups.contains(conversation)) {
            continue;
        }
        // The index describes the list before this insertion, so it is dropped. Rows and unread
        // counts stay: these messages are not treated as new arrivals.
        model.message_index.erase(conversation);
        if (model.is_open(conversation)) {
            ++model.revision;
        }
        insert_message_sorted(model.stored_messages[conversation], std::move(message));
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::MessageSent& event) {
    model.outbox_in_flight.erase(event.outbox_id);
    const OutboxCopy copy = find_outbox_copy(model, event.outbox_id);
    if (!copy.list) {
        return false;
    }
    std::vector<ChatMessage>& list = *copy.list;
    const ConversationKey& conversation = *copy.conversation;
    if (!event.accepted) {
        list[copy.at].mark_send_failed();
        return false;
    }
    // The branches below change ids, sequences or positions, so the index would no longer fit the
    // list.
    model.message_index.erase(conversation);
    if (model.is_open(conversation)) {
        ++model.revision;
    }
    // Received copies are named by the id read as signed, so the sent one must be too.
    std::string id = format_i64(static_cast<std::int64_t>(event.message_id));
    const std::uint64_t seq = event.message_seq;
    // History may have been cleared while the send was under way. The copy had no sequence then
    // and could survive; confirmed as 38 with the clear at 40, it is erased now.
    const auto cleared = model.clear_cursors.find(conversation);
    if (seq != 0 && cleared != model.clear_cursors.end() && cleared->second >= seq) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(copy.at));
    } else {
        // The received copy may have come before this result. The search skips the local copy and
        // accepts the same id or the same nonzero sequence.
        std::size_t twin = 0;
        while (twin < list.size() &&
               (twin == copy.at || !(list[twin].id == id || (seq != 0 && list[twin].seq == seq)))) {
            ++twin;
        }
        if (twin < list.size()) {
            // The received copy stays and adopts from the local one, which is moved out before it
            // is erased. The erase shifts later positions: with the local copy at 3, a twin at 5
            // is then at 4, while one at 1 stays at 1.
            const ChatMessage local = std::move(list[copy.at]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(copy.at));
            adopt_sent_copy(list[twin < copy.at ? twin : twin - 1], local);
        } else {
            list[copy.at].confirm(std::move(id), seq);
            sort_messages_by_seq(list);
        }
    }
    if (seq == 0) {
        return false;
    }
    // Looked up after the erase or sort, which may have moved messages. The row changes only for
    // the newest: confirming 12 while 15 is loaded leaves it alone.
    const ChatMessage* newest = newest_sequenced(list);
    ConversationSummary* row = find_row(model.conversation_rows, conversation);
    if (!newest || newest->seq != seq || !row) {
        return false;
    }
    if (row->last_activity_at && newest->sent_at && *newest->sent_at < *row->last_activity_at) {
        return false;
    }
    const auto at = model.conversation_rows.begin() + (row - model.conversation_rows.data());
    ConversationSummary moved = std::move(*at);
    model.conversation_rows.erase(at);
    moved.preview = newest->text;
    if (newest->sent_at) {
        moved.last_activity_at = newest->sent_at;
    }
    model.conversation_rows.insert(model.conversation_rows.begin(), std::move(moved));
    return false;
}

bool handle(SessionModel& model, WorkerEvent::OutboxListChanged& event) {
    // A send result, a cancel, a retry or an uncertain delivery takes the id out again.
    model.outbox_in_flight.insert(event.outbox_id);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::OutboxMessageCancelled& event) {
    // The id leaves these sets before the list is looked for, so no mark remains when the
    // conversation is not loaded.
    model.outbox_in_flight.erase(event.outbox_id);
    model.retrying_outbox_ids.erase(event.outbox_id);
    model.outbox_failure_watch.erase(event.outbox_id);
    std::vector<ChatMessage>* list = find_list(model, event.conversation);
    if (!list) {
        return false;
    }
    const auto found =
        std::ranges::find(*list, std::optional(event.outbox_id), &ChatMessage::outbox_id);
    if (found == list->end()) {
        return false;
    }
    // Read before the erase. The preview is replaced only if the row still shows the removed text.
    const bool was_last = found + 1 == list->end();
    const ChatMessage removed = std::move(*found);
    list->erase(found);
    ConversationSummary* row = find_row(model.conversation_rows, event.conversation);
    if (was_last && row && row->preview == removed.text) {
        row->preview = list->empty() ? std::string() : list->back().text;
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::OutboxRetrying& event) {
    model.outbox_in_flight.erase(event.outbox_id);
    model.retrying_outbox_ids.erase(event.outbox_id);
    model.outbox_failure_watch.erase(event.outbox_id);
    if (std::vector<ChatMessage>* list = find_list(model, event.conversation)) {
        const auto found =
            std::ranges::find(*list, std::optional(event.outbox_id), &ChatMessage::outbox_id);
        if (found != list->end()) {
            found->send_failed = false;
            found->send_uncertain = false;
        }
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::OutboxSendFailed& event) {
    model.retrying_outbox_ids.erase(event.outbox_id);
    // erase tells whether the id was watched, so the watch ends even when the conversation is not
    // open, and a further failure without a new watch shows no text.
    if (model.outbox_failure_watch.erase(event.outbox_id) != 0 &&
        model.is_open(event.conversation)) {
        model.status_text = std::move(event.text);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::DeliveryFlags& event) {
    model.outbox_in_flight.erase(event.outbox_id);
    if (ChatMessage* copy = find_message_by_outbox_id(model, event.outbox_id)) {
        copy->mark_delivery_uncertain();
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::MessageExtrasSynced& event) {
    std::vector<ChatMessage>* list = find_list(model, event.conversation);
    if (!list) {
        return false;
    }
    for (const core::MessageExtraChange& change : event.changes) {
        const auto found = std::ranges::find(*list, change.message_id, &ChatMessage::id);
        if (found == list->end()) {
            continue;
        }
        const bool newest = &*found == newest_sequenced(*list);
        std::string before = newest ? found->text : std::string();
        // A change without new text is passed as no value, which differs from an edit to an empty
        // text.
        found->apply_edit_or_recall(
            change.new_text ? std::optional<std::string_view>(*change.new_text) : std::nullopt);
        if (newest) {
            replace_preview(model, event.conversation, before, found->text);
        }
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::MessagesDeletedLocally& event) {
    return apply_deletions(model, event.conversation, event.message_ids);
}

bool handle(SessionModel& model, WorkerEvent::MessagesDeleted& event) {
    return apply_deletions(model, event.conversation, event.message_ids);
}

}  // namespace mirvok::session
