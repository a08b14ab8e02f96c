/*
 * Brings history pages, clears and per-conversation side data into the session model. A page loses
 * its hidden and cleared messages and is merged into the conversation's list, which is kept sorted
 * by sequence. Paging back is steered by shared tables: the older cursor, the server cursor, the
 * outstanding request and the exhausted mark. A handler that sets one of the two cursors erases
 * the other or first finds it absent. A clear raises the clear cursor first, then brings the list,
 * these tables and the row into line with it.
 */
#include "mirvok-session/history_events.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mirvok-session/session_lists.hpp"

namespace mirvok::session {

namespace {

constexpr std::string_view kReminderFailurePrefix = "无法标记提醒：";

// The first page's messages go over the list: a loaded copy of the same id is replaced in place
// by the page copy (which keeps a recall or edit of the loaded one, its send time and its media
// preview), other duplicates are dropped, the rest appended; the caller sorts afterwards.
void merge_first_page(std::vector<ChatMessage>& list, std::vector<ChatMessage>& page,
                      std::uint64_t cleared) {
    // The maps hold positions in the list, which stay valid because the loop only replaces in
    // place or appends; sorting inside it would break them. With a at sequence 5 and b at 6
    // loaded, a page of a (5), c (6) and d (7) replaces a, drops c and appends d.
    std::unordered_map<std::string, std::size_t> by_id;
    std::unordered_map<std::uint64_t, std::size_t> by_seq;
    std::unordered_map<std::uint32_t, std::size_t> by_outbox;
    const auto index_keys = [&](std::size_t at) {
        const ChatMessage& m = list[at];
        if (m.seq != 0) {
            by_seq.emplace(m.seq, at);
        }
        if (m.outbox_id) {
            by_outbox.emplace(*m.outbox_id, at);
        }
    };
    // The first holder of a key keeps it, so an entry may name another position; only an entry
    // that names this one is taken out.
    const auto unindex_keys = [&](std::size_t at) {
        const ChatMessage& m = list[at];
        if (const auto f = by_seq.find(m.seq); m.seq != 0 && f != by_seq.end() && f->second == at) {
            by_seq.erase(f);
        }
        if (m.outbox_id) {
            if (const auto f = by_outbox.find(*m.outbox_id);
                f != by_outbox.end() && f->second == at) {
                by_outbox.erase(f);
            }
        }
    };
    const auto held_by_other = [](const auto& map, auto key, std::size_t at) {
        const auto f = map.find(key);
        return f != map.end() && f->second != at;
    };
    for (std::size_t at = 0; at < list.size(); ++at) {
        if (!list[at].id.empty()) {
            by_id.emplace(list[at].id, at);
        }
        index_keys(at);
    }
    for (ChatMessage& m : page) {
        // With the clear cursor at 40, sequence 40 is skipped and 41 goes on. Sequence 0 means no
        // sequence, so it goes on too.
        if (m.seq != 0 && m.seq <= cleared) {
            continue;
        }
        const auto same_id = m.id.empty() ? by_id.end() : by_id.find(m.id);
        if (same_id != by_id.end()) {
            const std::size_t at = same_id->second;
            // A page copy that would take another message's sequence or outbox id is not the
            // loaded message: the loaded one stays.
            if ((m.seq != 0 && held_by_other(by_seq, m.seq, at)) ||
                (m.outbox_id && held_by_other(by_outbox, *m.outbox_id, at))) {
                continue;
            }
            ChatMessage& stored = list[at];
            // Both calls read the loaded copy, so they come before the move that overwrites it.
            m.merge_edit_or_recall(stored);
            adopt_sent_copy(m, stored);
            // The old keys can be read only before the move, the new ones only after it. The id is
            // the same in both copies, so by_id stays.
            unindex_keys(at);
            stored = std::move(m);
            index_keys(at);
            continue;
        }
        if ((m.seq != 0 && by_seq.contains(m.seq)) ||
            (m.outbox_id && by_outbox.contains(*m.outbox_id))) {
            continue;
        }
        list.push_back(std::move(m));
        const std::size_t at = list.size() - 1;
        if (!list[at].id.empty()) {
            by_id.emplace(list[at].id, at);
        }
        index_keys(at);
    }
}

bool apply_first_page(SessionModel& model, const ConversationKey& conversation,
                      const std::optional<std::uint64_t>& older_cursor,
                      std::vector<ChatMessage>& page) {
    if (model.disbanded_groups.contains(conversation)) {
        return false;
    }
    remove_hidden_messages(model, conversation, page);
    const std::uint64_t cleared = cursor_or_zero(model.clear_cursors, conversation);
    std::vector<ChatMessage>& list = model.stored_messages[conversation];
    merge_first_page(list, page, cleared);
    sort_messages_by_seq(list);
    // "More" is the page's older cursor being present; its value is the page's oldest sequence.
    if (!model.older_history_exhausted.contains(conversation) && older_cursor &&
        saturating_next(cleared) < *older_cursor) {
        // try_emplace keeps a cursor that paging has already moved further back, so a reload does
        // not start the walk over.
        model.older_history_cursor.try_emplace(conversation, *older_cursor);
        model.server_history_cursor.erase(conversation);
    }
    return model.is_open(conversation);
}

// The window waits for exactly this before-sequence; the answer ends the wait.
bool take_outstanding_request(SessionModel& model, const ConversationKey& conversation,
                              std::uint64_t before_seq) {
    // While 120 is awaited, an answer for 200 is refused and the wait goes on. The answer for 120
    // removes the entry, so a second one is refused as well.
    const auto request = model.older_history_requests.find(conversation);
    if (request == model.older_history_requests.end() || request->second != before_seq) {
        return false;
    }
    model.older_history_requests.erase(request);
    return true;
}

// An older page's messages strictly between the clear cursor and the before-sequence.
void take_older_page(SessionModel& model, const ConversationKey& conversation,
                     std::vector<ChatMessage>& page, std::uint64_t before_seq) {
    remove_hidden_messages(model, conversation, page);
    const std::uint64_t cleared = cursor_or_zero(model.clear_cursors, conversation);
    // With the clear at 40 and a before-sequence of 100, sequences 41 to 99 stay. Sequence 0 is at
    // or below any cursor, so unsequenced messages go too, unlike in a first or cached page.
    std::erase_if(page,
                  [&](const ChatMessage& m) { return m.seq <= cleared || m.seq >= before_seq; });
    merge_messages_sorted(model.stored_messages[conversation], std::move(page));
}

}  // namespace

bool handle(SessionModel& model, WorkerEvent::HistoryPageLoaded& event) {
    return apply_first_page(model, event.conversation, event.older_cursor, event.messages);
}

bool handle(SessionModel& model, WorkerEvent::HistoryPageReloaded& event) {
    return apply_first_page(model, event.conversation, event.older_cursor, event.messages);
}

// Leaves the paging tables alone, so a cached page neither opens nor ends paging back.
bool handle(SessionModel& model, WorkerEvent::CachedHistoryLoaded& event) {
    const ConversationKey& conversation = event.conversation;
    if (model.disbanded_groups.contains(conversation)) {
        return false;
    }
    remove_hidden_messages(model, conversation, event.messages);
    const std::uint64_t cleared = cursor_or_zero(model.clear_cursors, conversation);
    std::erase_if(event.messages,
                  [&](const ChatMessage& m) { return m.seq != 0 && m.seq <= cleared; });
    merge_messages_sorted(model.stored_messages[conversation], std::move(event.messages));
    return model.is_open(conversation);
}

bool handle(SessionModel& model, WorkerEvent::OlderHistoryLoadedLocally& event) {
    const ConversationKey& conversation = event.conversation;
    if (model.disbanded_groups.contains(conversation) ||
        !take_outstanding_request(model, conversation, event.before_seq)) {
        return false;
    }
    model.server_history_cursor.erase(conversation);
    take_older_page(model, conversation, event.messages, event.before_seq);
    // A higher cursor belongs to a newer stretch than this page. With the cursor at 200 and an
    // answer for 120, the messages are merged but the cursor stays, so 120 to 199 are not jumped
    // over.
    const auto cursor = model.older_history_cursor.find(conversation);
    if (cursor != model.older_history_cursor.end() && cursor->second > event.before_seq) {
        return false;
    }
    // "More" is the next cursor being present.
    const std::uint64_t cleared = cursor_or_zero(model.clear_cursors, conversation);
    // The next cursor has to move back and leave room above the clear. For a before-sequence of
    // 100 and a clear at 40, 60 is stored; 100 would ask for the same page again and 41 has
    // nothing before it, so both end paging back, as does a missing cursor.
    if (event.older_cursor && saturating_next(cleared) < *event.older_cursor &&
        *event.older_cursor < event.before_seq) {
        model.older_history_cursor.insert_or_assign(conversation, *event.older_cursor);
    } else {
        model.older_history_cursor.erase(conversation);
        model.older_history_exhausted.insert(conversation);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::OlderHistoryLoaded& event) {
    const ConversationKey& conversation = event.conversation;
    if (model.disbanded_groups.contains(conversation) ||
        !take_outstanding_request(model, conversation, event.before_seq)) {
        return false;
    }
    if (!model.older_history_cursor.contains(conversation)) {
        model.server_history_cursor.try_emplace(conversation, event.before_seq);
    }
    take_older_page(model, conversation, event.messages, event.before_seq);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::OlderHistoryLoadFailed& event) {
    // The wait ends whichever conversation is open; only the text depends on that.
    if (model.disbanded_groups.contains(event.conversation) ||
        !take_outstanding_request(model, event.conversation, event.before_seq)) {
        return false;
    }
    if (model.is_open(event.conversation)) {
        model.status_text = std::move(event.text);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::HistoryCleared& event) {
    const ConversationKey& conversation = event.conversation;
    const std::uint64_t through = event.cleared_through;
    // With the cursor at 50, a clear through 50 or 30 changes nothing, while one through 60 goes
    // on.
    const auto current = model.clear_cursors.find(conversation);
    if (current != model.clear_cursors.end() && current->second >= through) {
        return false;
    }
    model.clear_cursors.insert_or_assign(conversation, through);
    std::vector<ChatMessage>& list = model.stored_messages[conversation];
    remove_messages_through(list, through);

    // A cursor at or below this has nothing before it that survives the clear. After a clear
    // through 40, a cursor of 41 ends paging back and takes the outstanding request along, so its
    // late answer is refused; 42 stays, since 41 may still be fetched.
    const std::uint64_t next = saturating_next(through);
    if (const auto older = model.older_history_cursor.find(conversation);
        older != model.older_history_cursor.end() && older->second <= next) {
        model.older_history_cursor.erase(older);
        model.older_history_requests.erase(conversation);
        model.older_history_exhausted.insert(conversation);
    }
    if (const auto server = model.server_history_cursor.find(conversation);
        server != model.server_history_cursor.end() && server->second <= next) {
        model.server_history_cursor.erase(server);
    }
    std::erase_if(model.reminder_list, [&](const ServerReminder& r) {
        return r.conversation == conversation && r.message_seq <= through;
    });
    if (const auto pinned = model.pinned_messages.find(conversation);
        pinned != model.pinned_messages.end()) {
        remove_pinned_through(pinned->second, through);
    }
    if (ConversationSummary* row = find_row(model.conversation_rows, conversation)) {
        row->preview = list.empty() ? std::string() : list.back().text;
        row->last_activity_at = list.empty() ? std::nullopt : list.back().sent_at;
        // What stays after the clear has sequence 0 or lies above it.
        const bool newer_left =
            std::ranges::any_of(list, [&](const ChatMessage& m) { return m.seq > through; });
        // The unread count drops to zero only if nothing above the clear is loaded and the synced
        // read cursor does not lie beyond it. After a clear through 40 with that cursor at 45, the
        // count may stand for messages above 45 and is kept.
        const auto synced = model.synced_read_cursors.find(conversation);
        if (!newer_left &&
            (synced == model.synced_read_cursors.end() || through >= synced->second)) {
            row->unread = 0;
        }
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::HistoryClearsLoaded& event) {
    for (const core::HistoryClear& clear : event.clears) {
        // A new entry starts at 0, so max serves a first cursor as well as a stale one: 50 held
        // against 30 loaded stays 50.
        std::uint64_t& cursor = model.clear_cursors[clear.conversation];
        cursor = std::max(cursor, clear.cleared_through);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::PinnedMessagesLoaded& event) {
    // Cut before it is stored, because the loaded list replaces the former one whole and may hold
    // pins from before the clear.
    if (const auto cleared = model.clear_cursors.find(event.conversation);
        cleared != model.clear_cursors.end()) {
        remove_pinned_through(event.pinned, cleared->second);
    }
    model.pinned_messages.insert_or_assign(event.conversation, std::move(event.pinned));
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ReactionsSynced& event) {
    ReactionState& state = model.reaction_states[event.conversation];
    // With synced_seq at 10 and changes 9, 11 and 12, only 11 and 12 are applied. This handler
    // raises the bound after the loop, so a batch need not be in order, and max keeps a late
    // cursor from lowering it.
    for (const MessageReaction& reaction : event.reactions) {
        if (reaction.seq > state.synced_seq) {
            state.apply(reaction);
        }
    }
    state.synced_seq = std::max(state.synced_seq, event.cursor);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::PageReactions& event) {
    ReactionState& state = model.reaction_states[event.conversation];
    // Applied whatever the sequence, since reactions to old messages may lie below synced_seq. The
    // bound is not raised here, so a later sync skips nothing because of a page.
    for (const MessageReaction& reaction : event.reactions) {
        state.apply(reaction);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ReactionsChanged& event) {
    const auto state = model.reaction_states.find(event.conversation);
    // The toggle is taken before the other tests, so it ends on success too, and for a
    // conversation that is not open. Without a pending toggle no failure text shows.
    const bool toggled =
        state != model.reaction_states.end() && state->second.take_pending_toggle(event.message_id);
    if (toggled && model.is_open(event.conversation) && event.failure) {
        model.status_text = std::move(*event.failure);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ReadCounts& event) {
    auto& counts = model.read_counts[event.conversation];
    for (core::ReadCount& read : event.counts) {
        std::uint64_t& count = counts[std::move(read.message_id)];
        // Counts only rise: a late 2 leaves a stored 3.
        count = std::max(count, read.count);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::ReadReceiptSetting& event) {
    model.read_receipt_enabled.insert_or_assign(event.conversation,
                                                static_cast<std::uint8_t>(event.enabled));
    return false;
}

bool handle(SessionModel& model, WorkerEvent::RemindersLoaded& event) {
    remove_cleared_reminders(event.reminders, model.clear_cursors);
    model.reminder_list = std::move(event.reminders);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::RemindersCompleted& event) {
    // On failure the list is left whole, so no reminder vanishes without having been completed.
    if (event.failure) {
        model.status_text = std::string(kReminderFailurePrefix) + *event.failure;
        return false;
    }
    const std::unordered_set<std::uint64_t> done(event.reminder_ids.begin(),
                                                 event.reminder_ids.end());
    std::erase_if(model.reminder_list, [&](const ServerReminder& r) {
        return done.contains(static_cast<std::uint64_t>(r.id));
    });
    return false;
}

}  // namespace mirvok::session
