#include "mirvok-session/message_events.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "mirvok-session/session_lists.hpp"

namespace mirvok::session {

namespace {

// The newest sequenced message: the last one before the run of sequence 0 at the end.
const ChatMessage* newest_sequenced(std::span<const ChatMessage> list) {
    const auto unsequenced = std::ranges::lower_bound(
        list, UINT64_MAX, {}, [](const ChatMessage& m) { return order_seq(m.seq); });
    return unsequenced == list.begin() ? nullptr : &*(unsequenced - 1);
}

bool at_or_above(const ByConversation<std::uint64_t>& cursors, const ConversationKey& key,
                 std::uint64_t seq) {
    const auto cursor = cursors.find(key);
    return cursor != cursors.end() && cursor->second >= seq;
}

}  // namespace

bool apply_message_received(SessionModel& model, ChatMessage message, bool in_view) {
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
    const bool counted = message.seq != 0 &&
                         (at_or_above(model.synced_read_cursors, conversation, message.seq) ||
                          at_or_above(model.read_cursors, conversation, message.seq));

    std::vector<ChatMessage>& list = model.stored_messages[conversation];
    const ChatMessage* newest_stored = newest_sequenced(list);
    const bool newest = message.seq == 0 || !newest_stored || message.seq >= newest_stored->seq;

    MessageIndex& index = model.message_index[conversation];
    if (index.indexed_count != list.size()) {
        index = MessageIndex{};
        for (const ChatMessage& m : list) {
            index.add(m);
        }
    }
    const std::size_t position = message_insert_position(list, message);
    const bool duplicate =
        (!message.id.empty() && index.ids.contains(message.id)) ||
        (message.outbox_id && index.outbox_ids.contains(*message.outbox_id)) ||
        (message.seq != 0 && position > 0 && list[position - 1].seq == message.seq);
    if (duplicate) {
        return false;
    }

    if (open) {
        ++model.revision;
        if (position == list.size()) {
            const std::uint64_t start =
                history_anchor_follows(model, conversation, model.revision)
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
    const std::size_t row_position = static_cast<std::size_t>(found - rows.begin());
    ConversationSummary row = new_row ? placeholder_row(conversation) : std::move(*found);
    if (!new_row) {
        rows.erase(found);
    }

    const bool newer = new_row || (newest && (!row.last_activity_at || !sent_at ||
                                              *sent_at >= *row.last_activity_at));
    if (newer) {
        row.preview = std::move(text);
        if (sent_at) {
            row.last_activity_at = sent_at;
        }
    }
    if (!(open && in_view) && !own && !counted &&
        row.unread != std::numeric_limits<std::uint64_t>::max()) {
        ++row.unread;
    }
    fill_person_titles(std::span(&row, 1), model.directory_entries);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(newer ? 0 : row_position),
                std::move(row));
    return open;
}

}  // namespace mirvok::session
