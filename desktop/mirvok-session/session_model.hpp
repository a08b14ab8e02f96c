// `SessionModel`: the window's picture of the signed-in account, changed by the worker's events
// through `apply_event` and by a few window actions that set single fields.
//
// Invariants: each `stored_messages` list is in sequence order (0 last, equal sequences in
// arrival order) without duplicates (same non-empty id, same non-zero sequence or an outbox id
// both have); `pending_messages` holds no empty table; the notice containers hold at most 64
// entries. UI thread only; the model takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/notice_state.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::session {

class MessageListView;

using core::ContactPresence;
using core::ConversationSummary;
using core::DirectoryEntry;
using core::FriendRequest;
using core::GroupSettings;
using core::LoginDevice;
using core::PendingMessage;
using core::ServerReminder;
using core::payload::MessageReaction;
using core::payload::PinnedMessageRef;

template <class V>
using ByConversation = std::unordered_map<ConversationKey, V>;

struct OwnProfile {
    std::string name;
    std::string short_number;
    std::uint64_t sex = 0;
    bool operator==(const OwnProfile&) const = default;
};

// Who reacted with what, and the bookkeeping that keeps stale updates out.
struct ReactionState {
    struct MessageUser {
        std::string message_id;
        std::string user_id;
        bool operator==(const MessageUser&) const = default;
    };
    struct MessageUserHash {
        std::size_t operator()(const MessageUser& k) const noexcept {
            const std::size_t h = std::hash<std::string>{}(k.message_id);
            return h ^ (std::hash<std::string>{}(k.user_id) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                        (h >> 2));
        }
    };

    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> by_message;
    std::unordered_map<std::string, std::optional<std::string>> pending_toggles;
    std::unordered_map<MessageUser, std::uint64_t, MessageUserHash> applied_seqs;
    std::uint64_t synced_seq = 0;

    // Applies a reaction newer than the last one applied for its message and user.
    void apply(const MessageReaction& reaction);
    bool take_pending_toggle(const std::string& message_id);

    bool operator==(const ReactionState&) const = default;
};

// The lazily built duplicate detector of one conversation's list.
struct MessageIndex {
    std::unordered_set<std::string> ids;
    std::unordered_set<std::uint32_t> outbox_ids;
    std::unordered_set<std::uint64_t> seqs;  // the non-zero ones
    std::uint64_t indexed_count = 0;

    void add(const ChatMessage& message);

    bool operator==(const MessageIndex&) const = default;
};

// The run of revisions in which each received message of the open conversation went to the end.
struct HistoryAnchor {
    ConversationKey conversation;
    std::uint64_t start_revision = 0;
    std::uint64_t revision = 0;
    bool operator==(const HistoryAnchor&) const = default;
};

inline constexpr std::uint32_t kConnected = 3;
// The status line's prefix before a member-list failure's own text.
inline constexpr std::string_view kMembersFailurePrefix = "无法加载群成员：";

struct SessionModel {
    NoticeState notice_state;
    std::string own_user_id;
    std::optional<OwnProfile> own_profile;
    std::optional<std::vector<LoginDevice>> login_devices;
    std::string own_name;
    std::string status_text;
    std::optional<std::string> closed_conversation_notice;
    std::vector<ConversationSummary> conversation_rows;
    std::optional<ConversationKey> open_conversation;
    std::optional<FriendCandidate> user_search_result;
    std::vector<FriendRequest> friend_request_list;
    std::vector<DirectoryEntry> directory_entries;
    std::unordered_map<std::string, ContactPresence> presence;
    std::vector<DirectoryEntry> blocked_entries;
    ByConversation<std::unordered_map<std::string, std::uint64_t>> read_counts;
    ByConversation<std::uint8_t> read_receipt_enabled;
    std::unordered_set<std::uint32_t> outbox_in_flight;
    // Outbox ids whose resend the worker accepted; dropped on the entry's next outbox report.
    std::unordered_set<std::uint32_t> retrying_outbox_ids;
    std::unordered_set<std::uint32_t> outbox_failure_watch;
    std::unordered_set<ConversationKey> disbanded_groups;
    ByConversation<std::vector<DirectoryEntry>> group_members;
    ByConversation<GroupSettings> group_states;
    ByConversation<std::uint64_t> own_mute_until;
    ByConversation<std::uint8_t> send_rejections;
    ByConversation<std::vector<PinnedMessageRef>> pinned_messages;
    ByConversation<ReactionState> reaction_states;
    std::vector<ServerReminder> reminder_list;
    ByConversation<std::uint64_t> older_history_requests;
    std::unordered_set<ConversationKey> older_history_exhausted;
    ByConversation<std::uint64_t> older_history_cursor;
    ByConversation<std::uint64_t> server_history_cursor;
    ByConversation<std::uint64_t> clear_cursors;
    ByConversation<std::unordered_set<std::string>> hidden_message_ids;
    ByConversation<std::uint64_t> synced_read_cursors;
    ByConversation<std::uint64_t> read_cursors;
    ByConversation<std::vector<ChatMessage>> stored_messages;
    ByConversation<std::unordered_map<std::string, PendingMessage>> pending_messages;
    ByConversation<MessageIndex> message_index;
    std::optional<HistoryAnchor> history_anchor;
    std::uint64_t revision = 0;
    std::uint32_t connection_state = 0;
    bool login_pending = false;
    bool send_pending = false;

    // Applies one worker event, consuming it; true when the open conversation's shown messages
    // changed. `in_view`: the user is looking at the open conversation.
    bool apply_event(std::unique_ptr<core::WorkerEvent> event, bool in_view);
    // An event the window made itself, applied as seen.
    bool apply_local_event(std::unique_ptr<core::WorkerEvent> event);

    // The duplicate detector of the conversation's stored list, rebuilt first when it fell
    // behind the list; none when the conversation holds no list.
    MessageIndex* indexed_messages(const ConversationKey& conversation);

    bool is_open(const ConversationKey& conversation) const {
        return open_conversation && *open_conversation == conversation;
    }

    void mark_read(const ConversationKey& conversation, std::uint64_t seq);
    std::uint64_t read_cursor(const ConversationKey& conversation) const;
    bool is_message_hidden(const ConversationKey& conversation, const std::string& id) const;
    bool pending_message_visible(const PendingMessage& pending) const;
    bool remove_pending_message(const ConversationKey& conversation, const std::string& local_id);
    bool clear_network_error_status();
    // (revision, number of revisions in the current run of appended messages of `conversation`).
    std::pair<std::uint64_t, std::uint64_t> timeline_revision(
        const std::optional<ConversationKey>& conversation) const;
    MessageListView conversation_messages(const ConversationKey& conversation) const;

    bool begin_bot_callback(std::string_view id) { return notice_state.begin_bot_callback(id); }
    bool is_bot_callback_pending(std::string_view id) const {
        return notice_state.is_bot_callback_pending(id);
    }
    std::optional<std::string> pop_notice() { return notice_state.pop_notice(); }
    void push_notice(std::string text) { notice_state.push_notice(std::move(text)); }
    void apply_bot_button_answer(std::string_view callback_id, std::uint8_t flag,
                                 std::string text) {
        notice_state.apply_bot_button_answer(callback_id, flag, std::move(text));
    }
    void apply_bot_answer_text(std::string key, std::string text) {
        notice_state.apply_bot_answer_text(std::move(key), std::move(text));
    }

    bool operator==(const SessionModel&) const = default;
};

}  // namespace mirvok::session
