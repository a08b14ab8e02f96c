// The conversation-level requests: the conversation list synchronisation with everything derived
// from its reply (rows newest first, recent messages, clear boundaries, group states, the own
// client message numbers), its acknowledgement, clearing the unread count, changing a
// conversation's settings and deleting a conversation.
//
// Arguments are checked before anything is sent. A sync reply of the wrong shape fails with one
// text; malformed members inside it are skipped or read as defaults. Everything runs on the
// thread that owns the `ApiClient` and keeps no state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/retryable_error.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/unread_snapshot.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kSyncArgumentsText = "会话同步参数无效";
inline constexpr std::string_view kConversationListFormatText = "会话列表格式错误";
inline constexpr std::string_view kInvalidConversationIdText = "无效的会话标识";
inline constexpr std::string_view kSettingUnsupportedText = "此类会话不支持修改会话设置";

// Everything of that conversation up to and including the seq was cleared on the service; the
// seq lies from 1 to 4294967295 and the kind is 1 or 2.
using HistoryClearBoundary = HistoryClear;

// A conversation's first recent that is not deleted: its id and seq, or "" and 0.
struct LastMessageRef {
    std::string id;
    std::uint64_t seq = 0;
    bool operator==(const LastMessageRef&) const = default;
};

struct ConversationSyncResult {
    std::vector<ConversationSummary> conversations;  // newest timestamp first
    std::vector<ChatMessage> messages;  // conversation by conversation, recents in reply order
    std::vector<HistoryClearBoundary> history_clear_boundaries;
    OwnClientMsgNos own_client_msg_nos;
    std::unordered_map<ConversationKey, LastMessageRef> last_messages;
    std::unordered_map<ConversationKey, std::uint32_t> last_msg_seqs;
    std::unordered_map<ConversationKey, std::int64_t> versions;
    std::unordered_set<ConversationKey> disbanded_groups;
    std::unordered_set<ConversationKey> listed_groups;  // status 0, 1 or 2
    std::uint64_t cmd_version = 0;
    bool operator==(const ConversationSyncResult&) const = default;
};

struct UnreadClearResult {
    std::uint64_t unread = 0;
    std::optional<UnreadSnapshot> snapshot;
    bool operator==(const UnreadClearResult&) const = default;
};

// The peers of a sync reply by id: the first element of "users" for each "uid" and of "groups"
// for each "group_no". It points into the reply, which must outlive it.
struct SyncPeers {
    std::unordered_map<std::string_view, const JsonValue*> users;
    std::unordered_map<std::string_view, const JsonValue*> groups;
    static SyncPeers index(const JsonValue& reply);
};

// What one conversation element gives on its own, before the peers and groups of the reply are
// known: its recents become messages (kept in `messages` of the reading) and are released.
struct SyncedConversation {
    std::optional<ConversationKey> key;  // none: the element is dropped
    std::uint64_t order = 0;             // "timestamp", 0 unless a non-negative integer
    std::optional<std::int64_t> version;
    std::optional<std::uint32_t> last_msg_seq;
    std::optional<bool> stick;
    std::optional<bool> mute;
    ConversationSummary row;  // title, pinned and muted still unset
    LastMessageRef last;
    std::size_t first_message = 0;  // this element's range in the reading's messages
    std::size_t message_count = 0;
    std::vector<std::pair<std::string, std::string>> own_numbers;
};

expected<ConversationSyncResult, std::string> sync_conversations(ApiClient& client,
                                                                 std::string_view device_uuid,
                                                                 std::int64_t version,
                                                                 std::string_view last_msg_seqs,
                                                                 std::int32_t msg_count);

// The reading of a sync reply as it arrives: a JSON body is read element by element, so that the
// reply is never held whole as a value tree; any other reply is read by `parse_json_response`.
expected<ConversationSyncResult, std::string> read_conversation_sync_response(
    const ApiClient& client, HttpResponse response);

// The reading of a sync reply already parsed.
expected<ConversationSyncResult, std::string> read_conversation_sync_reply(const ApiClient& client,
                                                                           JsonValue reply);

// One conversation element, read on its own; its messages are appended to `messages`.
SyncedConversation read_synced_conversation(const ApiClient& client, JsonValue& element,
                                            std::vector<ChatMessage>& messages);

// The row of a read element now that the reply's peers and groups are known, filling the maps of
// `result`; none for an element without a usable key or of a disbanded group.
std::optional<ConversationSummary> parse_synced_conversation(SyncedConversation& conversation,
                                                             const SyncPeers& peers,
                                                             ConversationSyncResult& result);

// Records id -> "client_msg_no" for a message of the signed-in user whose number is 32 lower-case
// hexadecimal digits.
void note_own_client_msg_no(const ApiClient& client, const JsonValue& record,
                            const ChatMessage& message, OwnClientMsgNos& numbers);

expected<void, std::string> ack_conversation_sync(ApiClient& client, std::string_view device_uuid,
                                                  std::int64_t cmd_version);

// Repeatable after a network failure and after 408, 429 and 500 to 599.
expected<UnreadClearResult, RetryableError> clear_unread(ApiClient& client,
                                                         const ConversationKey& key,
                                                         std::uint32_t message_seq);

// Sends the caller's body unchanged; the reply's content is not used.
expected<void, std::string> update_conversation_setting(ApiClient& client,
                                                        const ConversationKey& key,
                                                        const JsonValue& body);

// Repeatable only after a network failure, after which the service may or may not have deleted
// the conversation.
expected<void, RetryableError> delete_conversation(ApiClient& client, const ConversationKey& key);

}  // namespace mirvok::core
