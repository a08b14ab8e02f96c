/*
 * Keeps message lists ordered and free of duplicates, trims and titles the other lists, and
 * answers lookups over them. Message order rests on `order_seq`: single inserts and merges find
 * places by bisection, so a list must already be sorted when it reaches them. A single insert
 * tests for duplicates and then finds its position; a merge notes what the list already holds,
 * filters the incoming messages, sorts the rest and weaves them in from the back. Finders return
 * pointers into the containers they search, so a result lasts only while its element stays in
 * place.
 */
#include "mirvok-session/session_lists.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace mirvok::session {

namespace {

// The detail kinds that `adopt_sent_copy` may carry over; a detail of another kind is not copied.
bool is_media_preview(const MessageDetail& detail) {
    return std::holds_alternative<MessageDetail::ImageThumbnail>(detail.value) ||
           std::holds_alternative<MessageDetail::ImagePreview>(detail.value) ||
           std::holds_alternative<MessageDetail::VideoPreview>(detail.value);
}

}  // namespace

// The guards keep absent values from matching each other: without them, two messages with no id,
// with sequence 0 or with no outbox id would count as the same one. The scan is linear because ids
// and outbox ids follow no order in the list.
bool is_duplicate_message(std::span<const ChatMessage> list, const ChatMessage& message) {
    return std::ranges::any_of(list, [&](const ChatMessage& m) {
        return (!message.id.empty() && m.id == message.id) ||
               (message.seq != 0 && m.seq == message.seq) ||
               (message.outbox_id && m.outbox_id == message.outbox_id);
    });
}

// The upper bound places a message behind those of equal order. In a list of sequences 3, 5, 0, a
// message of 5 gets position 2 and one of 0 gets position 3, the end.
std::size_t message_insert_position(std::span<const ChatMessage> list, const ChatMessage& message) {
    const std::uint64_t key = order_seq(message.seq);
    const auto end = std::ranges::upper_bound(
        list, key, {}, [](const ChatMessage& m) { return order_seq(m.seq); });
    return static_cast<std::size_t>(end - list.begin());
}

bool insert_message_sorted(std::vector<ChatMessage>& list, ChatMessage message) {
    if (is_duplicate_message(list, message)) {
        return false;
    }
    const std::size_t at = message_insert_position(list, message);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(message));
    return true;
}

void merge_messages_sorted(std::vector<ChatMessage>& list, std::vector<ChatMessage> incoming) {
    if (incoming.empty()) {
        return;
    }
    // The incoming ids and outbox ids that the list already holds, found in one scan of it;
    // sequences are found by bisection. The views point into the list and into `taken`, which
    // is reserved so that nothing in it moves until the merge.
    std::unordered_set<std::string_view> seen_ids;
    std::unordered_set<std::uint32_t> seen_outbox;
    {
        // These views point into `incoming`, whose messages are moved away further down, so the
        // block ends both sets before that.
        std::unordered_set<std::string_view> incoming_ids;
        std::unordered_set<std::uint32_t> incoming_outbox;
        for (const ChatMessage& m : incoming) {
            if (!m.id.empty()) {
                incoming_ids.insert(m.id);
            }
            if (m.outbox_id) {
                incoming_outbox.insert(*m.outbox_id);
            }
        }
        for (const ChatMessage& m : list) {
            if (!incoming_ids.empty() && !m.id.empty() && incoming_ids.contains(m.id)) {
                // The stored view is of the list's own string, because the incoming one may be
                // moved from while `seen_ids` is still in use.
                seen_ids.insert(m.id);
            }
            if (m.outbox_id && incoming_outbox.contains(*m.outbox_id)) {
                seen_outbox.insert(*m.outbox_id);
            }
        }
    }
    std::unordered_set<std::uint64_t> seen_seqs;
    // Needs `list` sorted and not yet resized. The caller rules out 0 first, since 0 means unknown
    // and identifies no message.
    const auto listed_seq = [&](std::uint64_t seq) {
        return std::ranges::binary_search(list, seq, {},
                                          [](const ChatMessage& m) { return order_seq(m.seq); });
    };
    std::vector<ChatMessage> taken;
    taken.reserve(incoming.size());
    for (ChatMessage& m : incoming) {
        const bool duplicate = (!m.id.empty() && seen_ids.contains(m.id)) ||
                               (m.seq != 0 && (seen_seqs.contains(m.seq) || listed_seq(m.seq))) ||
                               (m.outbox_id && seen_outbox.contains(*m.outbox_id));
        if (duplicate) {
            continue;
        }
        taken.push_back(std::move(m));
        const ChatMessage& t = taken.back();
        // Recording each accepted message makes repeats within the batch duplicates too: of two
        // incoming messages with sequence 8, the first is taken and the second dropped. The id is
        // viewed through `t`, as `m` has been moved from.
        if (!t.id.empty()) {
            seen_ids.insert(t.id);
        }
        if (t.seq != 0) {
            seen_seqs.insert(t.seq);
        }
        if (t.outbox_id) {
            seen_outbox.insert(*t.outbox_id);
        }
    }
    // Sorting moves messages, so id views into `taken` may stop being valid; the seen sets must
    // not be read from here on.
    sort_messages_by_seq(taken);
    // Merge from the back: each stored message moves once; on equal order the later arrival
    // goes behind, as one-by-one insertion places it.
    std::size_t i = list.size();
    std::size_t j = taken.size();
    list.resize(list.size() + taken.size());
    std::size_t out = list.size();
    // With stored 2, 5, 0 and taken 3, 0, the slots fill from the end: taken 0, stored 0, stored
    // 5, taken 3, giving 2, 3, 5, 0, 0. Once `taken` is used up, the stored messages left at the
    // front are already in place. While `j` is above 0, `out` exceeds `i`, so no unread message is
    // overwritten.
    while (j > 0) {
        if (i > 0 && order_seq(list[i - 1].seq) > order_seq(taken[j - 1].seq)) {
            list[--out] = std::move(list[--i]);
        } else {
            list[--out] = std::move(taken[--j]);
        }
    }
}

// Skipping `at` keeps the element being replaced from colliding with its own replacement. Message
// ids are not compared here, unlike in `is_duplicate_message`.
bool collides_with_other(std::span<const ChatMessage> list, std::size_t at,
                         const ChatMessage& message) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != at && ((message.seq != 0 && list[i].seq == message.seq) ||
                        (message.outbox_id && list[i].outbox_id == message.outbox_id))) {
            return true;
        }
    }
    return false;
}

// Establishes the order that the bisecting functions rely on. Stability matters for messages of
// sequence 0, which all compare equal and stay in arrival order at the end.
void sort_messages_by_seq(std::vector<ChatMessage>& list) {
    std::ranges::stable_sort(list, {}, [](const ChatMessage& m) { return order_seq(m.seq); });
}

bool messages_contain_id(std::span<const ChatMessage> list, const std::string& id) {
    return std::ranges::find(list, id, &ChatMessage::id) != list.end();
}

// Only gaps are filled: a time or detail already stored is kept. Both attachments must be present
// and equal, so a preview cannot land on a message with different media.
void adopt_sent_copy(ChatMessage& stored, const ChatMessage& sent) {
    if (!stored.sent_at) {
        stored.sent_at = sent.sent_at;
    }
    if (!stored.detail && stored.content_type == sent.content_type && stored.attachment &&
        sent.attachment && *stored.attachment == *sent.attachment && sent.detail &&
        is_media_preview(*sent.detail)) {
        stored.detail = sent.detail;
    }
}

void remove_messages_with_ids(std::vector<ChatMessage>& list,
                              const std::unordered_set<std::string>& ids) {
    std::erase_if(list, [&](const ChatMessage& m) { return ids.contains(m.id); });
}

// The test for 0 is needed because 0 lies below every limit. With `through` at 10, sequences 4 and
// 10 go, while 11 and 0 stay.
void remove_messages_through(std::vector<ChatMessage>& list, std::uint64_t through) {
    std::erase_if(list, [&](const ChatMessage& m) { return m.seq != 0 && m.seq <= through; });
}

void remove_hidden_messages(const SessionModel& model, const ConversationKey& conversation,
                            std::vector<ChatMessage>& list) {
    const auto hidden = model.hidden_message_ids.find(conversation);
    if (hidden != model.hidden_message_ids.end()) {
        remove_messages_with_ids(list, hidden->second);
    }
}

// The channel id serves as the title, which `fill_person_titles` treats as untitled, so a person
// row made here can still take a directory name.
ConversationSummary placeholder_row(const ConversationKey& key) {
    ConversationSummary row;
    row.key = key;
    row.title = key.channel_id;
    return row;
}

// The pointer leads into `rows` and stops being valid when the vector reallocates or the row is
// moved.
ConversationSummary* find_row(std::vector<ConversationSummary>& rows, const ConversationKey& key) {
    const auto found = std::ranges::find(rows, key, &ConversationSummary::key);
    return found == rows.end() ? nullptr : &*found;
}

// Both branches must choose alike: the first person entry with a matching id and a non-empty name.
// A row without such an entry keeps its title.
void fill_person_titles(std::span<ConversationSummary> rows,
                        std::span<const DirectoryEntry> entries) {
    if (entries.empty()) {
        return;
    }
    const auto untitled = [](const ConversationSummary& row) {
        return row.key.kind == kPersonConversation &&
               (row.title.empty() || row.title == row.key.channel_id);
    };
    const auto names = [](const DirectoryEntry& e) {
        return e.key.kind == kPersonConversation && !e.name.empty();
    };
    // A few rows look their entry up directly; a whole list goes through an index of the
    // entries, not a scan per row.
    if (rows.size() <= 4) {
        for (ConversationSummary& row : rows) {
            if (!untitled(row)) {
                continue;
            }
            const auto entry = std::ranges::find_if(entries, [&](const DirectoryEntry& e) {
                return names(e) && e.key.channel_id == row.key.channel_id;
            });
            if (entry != entries.end()) {
                row.title = entry->name;
            }
        }
        return;
    }
    std::unordered_map<std::string_view, const std::string*> first_name;
    first_name.reserve(entries.size());
    for (const DirectoryEntry& e : entries) {
        if (names(e)) {
            // `try_emplace` keeps the earlier name when an id occurs twice, as `find_if` does
            // above. Keys and values point into `entries`, which must outlive the map unchanged.
            first_name.try_emplace(e.key.channel_id, &e.name);
        }
    }
    for (ConversationSummary& row : rows) {
        if (!untitled(row)) {
            continue;
        }
        if (const auto found = first_name.find(row.key.channel_id); found != first_name.end()) {
            row.title = *found->second;
        }
    }
}

// Lower ranks come first, and members of equal rank keep their previous order.
void sort_members_by_role(std::vector<DirectoryEntry>& members) {
    const auto rank = [](const DirectoryEntry& m) {
        switch (m.role) {
            case core::kGroupRoleOwner:
                return 0;
            case core::kGroupRoleAdministrator:
                return 1;
            default:
                return 2;
        }
    };
    std::ranges::stable_sort(members, {}, rank);
}

void remove_login_devices(std::vector<LoginDevice>& devices, const std::string& device_id) {
    std::erase_if(devices,
                  [&](const LoginDevice& d) { return d.device_id == device_id && !d.is_current; });
}

// The cursor is inclusive: at 10, a pin on message 10 goes and one on 11 stays.
void remove_pinned_through(std::vector<PinnedMessageRef>& pinned, std::uint64_t cursor) {
    std::erase_if(pinned, [&](const PinnedMessageRef& p) { return p.message_seq <= cursor; });
}

// Each reminder is measured against its own conversation's cursor; without a cursor it stays.
void remove_cleared_reminders(std::vector<ServerReminder>& reminders,
                              const ByConversation<std::uint64_t>& clear_cursors) {
    std::erase_if(reminders, [&](const ServerReminder& r) {
        const auto cursor = clear_cursors.find(r.conversation);
        return cursor != clear_cursors.end() && cursor->second >= r.message_seq;
    });
}

std::uint64_t cursor_or_zero(const ByConversation<std::uint64_t>& cursors,
                             const ConversationKey& key) {
    const auto found = cursors.find(key);
    return found == cursors.end() ? 0 : found->second;
}

const PendingMessage* find_pending_by_local_id(const SessionModel& model,
                                               const ConversationKey& conversation,
                                               const std::string& local_id) {
    const auto table = model.pending_messages.find(conversation);
    if (table == model.pending_messages.end()) {
        return nullptr;
    }
    const auto entry = table->second.find(local_id);
    return entry == table->second.end() ? nullptr : &entry->second;
}

// Searches the lists of all conversations, since the outbox id does not tell which one holds the
// message. Wrapping the id in an optional keeps messages without one from matching. Changing the
// sequence through the result can break the list's order.
ChatMessage* find_message_by_outbox_id(SessionModel& model, std::uint32_t outbox_id) {
    for (auto& [key, list] : model.stored_messages) {
        const auto found =
            std::ranges::find(list, std::optional(outbox_id), &ChatMessage::outbox_id);
        if (found != list.end()) {
            return &*found;
        }
    }
    return nullptr;
}

// Only the revision directly after the anchor's counts: with the anchor at 7, revision 8 follows,
// but 7 and 9 do not.
bool history_anchor_follows(const SessionModel& model, const ConversationKey& conversation,
                            std::uint64_t revision) {
    return model.history_anchor && model.history_anchor->conversation == conversation &&
           revision == model.history_anchor->revision + 1;
}

// With the cursor at 12 and the snapshot at 10, someone else's message 13 gives true; message 12
// or an own message 13 does not. With the cursor at 9 the answer is false before any message is
// examined. Sequence 0 is never above the cursor.
bool has_incoming_after(const SessionModel& model, std::uint64_t read_cursor,
                        std::uint64_t snapshot_position, const ConversationKey& conversation) {
    if (read_cursor < snapshot_position) {
        return false;
    }
    const auto list = model.stored_messages.find(conversation);
    return list != model.stored_messages.end() &&
           std::ranges::any_of(list->second, [&](const ChatMessage& m) {
               return m.sender != model.own_user_id && m.seq > read_cursor;
           });
}

}  // namespace mirvok::session
