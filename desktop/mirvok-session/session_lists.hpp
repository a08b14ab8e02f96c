// The list rules of the session model: message order and duplicates, conversation rows,
// directory and member lists, and the small finders the event handlers share.
//
// Message lists are ordered by sequence with 0 (not yet known) after every other value; equal
// sequences keep their arrival order; positions are found by bisection. Every filter keeps the
// order of what stays and works in place in one pass.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::session {

// The sequence as it orders: 0 counts as the largest value.
inline std::uint64_t order_seq(std::uint64_t seq) {
    return seq == 0 ? UINT64_MAX : seq;
}

// Same non-empty id, same non-zero sequence, or an outbox id both have.
bool is_duplicate_message(std::span<const ChatMessage> list, const ChatMessage& message);
// The number of elements whose sequence is not above the message's.
std::size_t message_insert_position(std::span<const ChatMessage> list, const ChatMessage& message);
// Inserts in order unless it is a duplicate; true when inserted.
bool insert_message_sorted(std::vector<ChatMessage>& list, ChatMessage message);
// The same list as inserting each incoming message in turn with `insert_message_sorted`, in one
// pass over the list.
void merge_messages_sorted(std::vector<ChatMessage>& list, std::vector<ChatMessage> incoming);
// True when `message` put at index `at` would duplicate another element's sequence or outbox id.
bool collides_with_other(std::span<const ChatMessage> list, std::size_t at,
                         const ChatMessage& message);
void sort_messages_by_seq(std::vector<ChatMessage>& list);
bool messages_contain_id(std::span<const ChatMessage> list, const std::string& id);
// The stored message takes the sent copy's time when it has none, and its media preview when it
// has no detail and the same type and attachment.
void adopt_sent_copy(ChatMessage& stored, const ChatMessage& sent);

void remove_messages_with_ids(std::vector<ChatMessage>& list,
                              const std::unordered_set<std::string>& ids);
// Removes sequences 1 to `through`; sequence 0 stays.
void remove_messages_through(std::vector<ChatMessage>& list, std::uint64_t through);
void remove_hidden_messages(const SessionModel& model, const ConversationKey& conversation,
                            std::vector<ChatMessage>& list);

ConversationSummary placeholder_row(const ConversationKey& key);
// The first row of the conversation, or null.
ConversationSummary* find_row(std::vector<ConversationSummary>& rows, const ConversationKey& key);
// A person row titled with nothing or its id takes the first non-empty name of its directory
// entry.
void fill_person_titles(std::span<ConversationSummary> rows,
                        std::span<const DirectoryEntry> entries);

void sort_members_by_role(std::vector<DirectoryEntry>& members);
// The current device is never removed.
void remove_login_devices(std::vector<LoginDevice>& devices, const std::string& device_id);
void remove_pinned_through(std::vector<PinnedMessageRef>& pinned, std::uint64_t cursor);
// Reminders whose conversation is cleared at or above their message's sequence.
void remove_cleared_reminders(std::vector<ServerReminder>& reminders,
                              const ByConversation<std::uint64_t>& clear_cursors);

// The conversation's value in a per-conversation table of cursors, 0 when it has none.
std::uint64_t cursor_or_zero(const ByConversation<std::uint64_t>& cursors,
                             const ConversationKey& key);
// x + 1, staying at the largest value.
inline std::uint64_t saturating_next(std::uint64_t x) {
    return x == UINT64_MAX ? x : x + 1;
}

const PendingMessage* find_pending_by_local_id(const SessionModel& model,
                                               const ConversationKey& conversation,
                                               const std::string& local_id);
ChatMessage* find_message_by_outbox_id(SessionModel& model, std::uint32_t outbox_id);
bool history_anchor_follows(const SessionModel& model, const ConversationKey& conversation,
                            std::uint64_t revision);
bool has_incoming_after(const SessionModel& model, std::uint64_t read_cursor,
                        std::uint64_t snapshot_position, const ConversationKey& conversation);

}  // namespace mirvok::session
