// A conversation's messages as the service keeps them, read through its one history request
// (`message/channel/sync`): a page of history, a page around a sequence number, the final form of
// a text stream that has ended, and the current server copy of a red-packet message.
//
// Arguments are checked before anything is sent. A failed exchange may be retried when it failed
// on the network, a refused reply when the service answered 500 to 599; every other failure is
// final. Malformed members of single messages never fail a page: they read as defaults or hide
// the message. Everything runs on the thread that owns the `ApiClient`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/retryable_error.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kHistoryArgumentsText = "历史消息请求参数无效";
inline constexpr std::string_view kSeqOutOfRangeText = "消息序号超出范围";
inline constexpr std::string_view kMessageListFormatText = "消息列表格式错误";
inline constexpr std::string_view kMessageNotSyncedText = "消息尚未同步";

inline constexpr std::uint32_t kHistoryPageLimit = 30;
inline constexpr std::uint8_t kPullOlder = 0;  // pages back from the start seq
inline constexpr std::uint8_t kPullNewer = 1;  // reads from the start seq upwards

// Server message id to the signed-in user's own 32-character client message number.
using OwnClientMsgNos = std::unordered_map<std::string, std::string>;

struct HistoryPage {
    // The smallest seq above `cleared_through` and at most the start seq minus one.
    std::optional<std::uint64_t> older_cursor;
    std::optional<std::uint32_t> cleared_through;
    std::vector<ChatMessage> messages;  // visible ones, in reply order
    std::vector<payload::MessageReaction> reactions;
    std::vector<ReadCount> read_counts;
    std::vector<std::string> deleted_ids;
    OwnClientMsgNos own_client_msg_nos;
    std::uint64_t max_seq = 0;  // over every message of the reply
    bool operator==(const HistoryPage&) const = default;
};

namespace message_lookup {
struct Found {
    ChatMessage message;
    bool operator==(const Found&) const = default;
};
// Not in the reply yet, or still streaming.
struct Pending {
    bool operator==(const Pending&) const = default;
};
// Cleared, deleted, recalled, or not a finished stream.
struct Gone {
    bool operator==(const Gone&) const = default;
};
}  // namespace message_lookup
using MessageLookup =
    std::variant<message_lookup::Found, message_lookup::Pending, message_lookup::Gone>;

// Payload types that never show as messages of a conversation.
bool is_unlisted_payload_type(std::uint16_t type);

// The message is from the signed-in user (a client without a uid owns nothing).
bool sent_by_signed_in_user(const ApiClient& client, const ChatMessage& message);

// The address that media URLs of server records are rebased on; none without a base URL.
std::optional<std::string> media_base_url(const ApiClient& client);
// Rewrites the media URLs of the record's "payload" against `base_url`.
void rebase_record_media(JsonValue& record, std::string_view base_url);
// Replaces the record's "payload" by its finished stream payload when it has one.
void apply_finished_stream(JsonValue& record);

// The reply of `message/channel/sync` for `limit` messages from `start_seq`.
expected<JsonValue, RetryableError> request_channel_sync(ApiClient& client,
                                                         const ConversationKey& key,
                                                         std::uint64_t start_seq,
                                                         std::uint32_t limit,
                                                         std::uint8_t pull_mode);

expected<HistoryPage, RetryableError> fetch_history_page(ApiClient& client,
                                                         const ConversationKey& key,
                                                         std::uint64_t start_seq,
                                                         std::uint8_t pull_mode);

// The page from five before `seq` upwards, its messages ordered by seq.
expected<HistoryPage, RetryableError> fetch_messages_around_seq(ApiClient& client,
                                                                const ConversationKey& key,
                                                                std::uint64_t seq);

// The final form of the streamed message `message_id` at `seq`.
expected<MessageLookup, RetryableError> fetch_message_at_seq(ApiClient& client,
                                                             const ConversationKey& key,
                                                             std::string_view message_id,
                                                             std::uint64_t seq);

// The server copy of `message` when it still exists and is a red packet; none on any failure.
std::optional<ChatMessage> message_exists_at_seq(ApiClient& client, const ChatMessage& message);

// The payload of a text stream that has ended: its base payload with "type" 1 and "content" the
// streamed text; none for a record that is not such a stream.
std::optional<JsonValue> finished_stream_payload(const JsonValue& record);

bool history_message_visible(const JsonValue& record, std::optional<std::uint32_t> cleared_through,
                             const std::unordered_set<std::string>& deleted_ids);

// Adds one visible message to the page with its reactions, read count and client number.
void append_history_entry(const ApiClient& client, const ConversationKey& key,
                          const JsonValue& record, HistoryPage& page);

}  // namespace mirvok::core
