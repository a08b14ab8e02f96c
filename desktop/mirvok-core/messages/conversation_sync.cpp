/*
 * Turns the reply of a conversation sync into rows, messages and lookup tables, and sends the
 * acknowledgement, unread, setting and removal requests. A sync reply is read in two phases,
 * because titles, fallback flags and the disbanded check need the users and groups of the whole
 * reply. First `read_synced_conversation` takes each element as it arrives and appends its
 * messages to one shared list, noting where its run starts and how long it is. Then
 * `SyncReading::finish` reads the rest, sorts the conversations by time, drops those without a row
 * and gathers the messages of the others in the same order. Streamed and fully parsed replies go
 * through the same class.
 */
#include "mirvok-core/messages/conversation_sync.hpp"

#include <algorithm>
#include <functional>
#include <iterator>

#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/messages/json_member_stream.hpp"
#include "mirvok-core/messages/record_fields.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok/url.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_i64;
using payload::json_as_string;
using payload::json_as_u64;
using server_record::kSeqLimit;
using server_record::member;
using server_record::positive_integer;

constexpr std::string_view kSyncPath = "conversation/sync";
constexpr std::string_view kConversationsKey = "conversations";
constexpr std::string_view kSyncAckPath = "conversation/syncack";
// The service's own spelling.
constexpr std::string_view kClearUnreadPath = "coversation/clearUnread";
constexpr std::size_t kClientMsgNoLength = 32;
constexpr std::uint64_t kGroupDisbanded = 2;

// The view refers to text held elsewhere, so callers that keep it copy it into a string.
std::optional<std::string_view> non_empty_text(const JsonValue& value) {
    const auto text = json_as_string(value);
    return text && !text->empty() ? text : std::nullopt;
}

// A non-negative integer read as a flag: none when it is anything else.
std::optional<bool> integer_flag(const JsonValue* object, std::string_view key) {
    // Taking a pointer lets a caller pass the peer of a conversation that has none; the answer is
    // then none, not false.
    if (!object) {
        return std::nullopt;
    }
    const auto value = json_as_u64(member(*object, key));
    return value ? std::optional<bool>(*value != 0) : std::nullopt;
}

// Clearing unread may be tried again after a timeout, after too many requests and after server
// errors. The setting and removal requests below treat no status as retryable.
bool is_retryable_clear_status(std::uint16_t status) {
    return status == 408 || status == 429 || is_server_error_status(status);
}

// Ids the setting and removal paths accept: ASCII letters, digits, "_" and "-".
bool is_plain_conversation_id(std::string_view id) {
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// Upper-case hex digits fail, as does any length other than 32.
bool is_client_msg_no(std::string_view text) {
    return text.size() == kClientMsgNoLength &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<ConversationKey> conversation_key(const JsonValue& element) {
    const auto id = non_empty_text(member(element, "channel_id"));
    const auto kind = json_as_u64(member(element, "channel_type"));
    // Checked before the cast to eight bits, where 256 would become 0 and 257 would pass for kind
    // 1.
    if (!id || !kind || *kind < 1 || *kind > 255) {
        return std::nullopt;
    }
    return ConversationKey{std::string(*id), static_cast<std::uint8_t>(*kind)};
}

std::optional<HistoryClearBoundary> parse_history_clear_boundary(const JsonValue& element) {
    const auto id = non_empty_text(member(element, "channel_id"));
    const auto kind = json_as_u64(member(element, "channel_type"));
    const auto seq = json_as_u64(member(element, "cleared_through_message_seq"));
    // One bad member drops this boundary alone; the others of the reply still count. The seq has
    // to lie from 1 to `kSeqLimit` - 1.
    if (!id || !kind || (*kind != kPersonConversation && *kind != kGroupConversation) || !seq ||
        *seq == 0 || *seq >= kSeqLimit) {
        return std::nullopt;
    }
    return HistoryClearBoundary{ConversationKey{std::string(*id), static_cast<std::uint8_t>(*kind)},
                                *seq};
}

// The non-empty remark, else the name when it is a text (even empty), else the id.
std::string conversation_title(const JsonValue* peer, std::string_view id) {
    if (peer) {
        if (const auto remark = non_empty_text(member(*peer, "remark"))) {
            return std::string(*remark);
        }
        if (const auto name = json_as_string(member(*peer, "name"))) {
            return std::string(*name);
        }
    }
    return std::string(id);
}

const JsonValue* find_peer(const SyncPeers& peers, const ConversationKey& key) {
    // Every kind other than a person is looked up among the groups. The pointer leads into the
    // reply that `peers` was built from, so that reply must outlive its use.
    const auto& index = key.kind == kPersonConversation ? peers.users : peers.groups;
    const auto it = index.find(key.channel_id);
    return it == index.end() ? nullptr : it->second;
}

void read_groups(const JsonValue& reply, ConversationSyncResult& result) {
    for (const JsonValue& group : payload::json_array_field(reply, "groups")) {
        const auto id = non_empty_text(member(group, "group_no"));
        const auto status = json_as_u64(member(group, "status"));
        // A group without a readable status from 0 to 2 enters neither set.
        if (!id || !status || *status > kGroupDisbanded) {
            continue;
        }
        ConversationKey key{std::string(*id), kGroupConversation};
        // A disbanded group goes into both sets, so the key is copied here before the insertion
        // below moves it.
        if (*status == kGroupDisbanded) {
            result.disbanded_groups.insert(key);
        }
        result.listed_groups.insert(std::move(key));
    }
}

// One reading of a sync reply: its conversation elements one by one as they arrive, then the rest
// of the reply.
class SyncReading final : public JsonElementSink {
  public:
    explicit SyncReading(const ApiClient& client) : client_(client) {}

    void begin() override {
        // The two lists are emptied together, since each conversation holds a position in
        // `messages_`.
        conversations_.clear();
        messages_.clear();
    }
    void element(JsonValue&& value) override {
        // The element's messages land at the end of `messages_`. With 4 messages held, an element
        // that lists 3 gets `first_message` 4 and `message_count` 3.
        conversations_.push_back(read_synced_conversation(client_, value, messages_));
    }

    // Owns the reply while it runs, since the peers index points into it. Rows and messages are
    // moved out of the reading, so a reading serves one call.
    expected<ConversationSyncResult, std::string> finish(JsonValue reply) {
        const auto conversations = reply.find(kConversationsKey);
        if (!reply.is_object() || conversations == reply.end() || !conversations->is_array()) {
            return unexpected(std::string(kConversationListFormatText));
        }
        ConversationSyncResult result;
        for (const JsonValue& element :
             payload::json_array_field(reply, "history_clear_boundaries")) {
            if (auto boundary = parse_history_clear_boundary(element)) {
                result.history_clear_boundaries.push_back(std::move(*boundary));
            }
        }
        // Has to run before the rows are built: `parse_synced_conversation` asks
        // `disbanded_groups` whether to drop a conversation.
        read_groups(reply, result);

        // Pointers are sorted instead of the conversations themselves; they stay valid because
        // `conversations_` does not grow here.
        std::vector<SyncedConversation*> order;
        order.reserve(conversations_.size());
        for (SyncedConversation& conversation : conversations_) {
            order.push_back(&conversation);
        }
        // Latest first. The sort is stable, so equal times keep the reply order: times 50, 70, 50
        // give the second, the first, then the third.
        std::ranges::stable_sort(order, std::ranges::greater{},
                                 [](const SyncedConversation* c) { return c->order; });
        const SyncPeers peers = SyncPeers::index(reply);
        std::vector<const SyncedConversation*> kept;
        // A conversation without a row is not added to `kept`, which also leaves its messages out
        // of the result.
        for (SyncedConversation* conversation : order) {
            if (auto row = parse_synced_conversation(*conversation, peers, result)) {
                result.conversations.push_back(std::move(*row));
                kept.push_back(conversation);
            }
        }
        result.messages = take_messages(kept);
        // An absent, malformed or zero version leaves `cmd_version` at its default.
        if (const auto version = json_as_u64(member(reply, "cmd_version"));
            version && *version > 0) {
            result.cmd_version = *version;
        }
        return result;
    }

  private:
    // The kept conversations' messages in list order, moved within their own list when that
    // order already is theirs, so that they are not held twice.
    std::vector<ChatMessage> take_messages(const std::vector<const SyncedConversation*>& kept) {
        const auto first = [](const SyncedConversation* c) { return c->first_message; };
        // Runs were appended in reply order, so ascending starts mean that sorting changed nothing
        // among the kept messages. Only the gaps of dropped conversations remain, and they can be
        // closed in place.
        if (std::ranges::is_sorted(kept, {}, first)) {
            // `end` is the length of the compacted list so far. With kept runs of 2 from 0 and 1
            // from 5, the message at 5 moves to 2, `end` becomes 3 and the rest is erased. The
            // target lies before the source, as a forward move between overlapping ranges
            // requires.
            std::size_t end = 0;
            for (const SyncedConversation* c : kept) {
                const auto from = messages_.begin() + static_cast<std::ptrdiff_t>(c->first_message);
                if (c->first_message != end) {
                    std::move(from, from + static_cast<std::ptrdiff_t>(c->message_count),
                              messages_.begin() + static_cast<std::ptrdiff_t>(end));
                }
                end += c->message_count;
            }
            messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(end), messages_.end());
            return std::move(messages_);
        }
        // In another order, moving a run forward could overwrite messages that are still needed,
        // so a second list is filled. Reserving the total first avoids growing it on the way.
        std::vector<ChatMessage> out;
        std::size_t total = 0;
        for (const SyncedConversation* c : kept) {
            total += c->message_count;
        }
        out.reserve(total);
        for (const SyncedConversation* c : kept) {
            const auto from = messages_.begin() + static_cast<std::ptrdiff_t>(c->first_message);
            out.insert(
                out.end(), std::make_move_iterator(from),
                std::make_move_iterator(from + static_cast<std::ptrdiff_t>(c->message_count)));
        }
        return out;
    }

    const ApiClient& client_;
    std::vector<SyncedConversation> conversations_;
    std::vector<ChatMessage> messages_;  // in reply order
};

}  // namespace

// The index holds pointers to elements of `reply`, not copies, so the reply must stay alive and
// unchanged as long as the index is used. Elements without a text id are skipped.
SyncPeers SyncPeers::index(const JsonValue& reply) {
    SyncPeers peers;
    // The first element of an id is its peer: `emplace` keeps it.
    for (const JsonValue& user : payload::json_array_field(reply, "users")) {
        if (const auto id = json_as_string(member(user, "uid"))) {
            peers.users.emplace(*id, &user);
        }
    }
    for (const JsonValue& group : payload::json_array_field(reply, "groups")) {
        if (const auto id = json_as_string(member(group, "group_no"))) {
            peers.groups.emplace(*id, &group);
        }
    }
    return peers;
}

// Keeps a number only for an own message that has both a seq and an id. When an id comes twice,
// the later number replaces the earlier one.
void note_own_client_msg_no(const ApiClient& client, const JsonValue& record,
                            const ChatMessage& message, OwnClientMsgNos& numbers) {
    if (!sent_by_signed_in_user(client, message) || message.seq == 0 || message.id.empty()) {
        return;
    }
    const auto number = json_as_string(member(record, "client_msg_no"));
    if (number && is_client_msg_no(*number)) {
        numbers.insert_or_assign(message.id, std::string(*number));
    }
}

// Reads what the element alone can tell and leaves the rest to `parse_synced_conversation`. The
// element is used up on the way: its recents are rewritten in place and finally replaced by null,
// so their JSON is not held beside the finished messages. An element without a valid key comes
// back with no messages and is dropped later.
SyncedConversation read_synced_conversation(const ApiClient& client, JsonValue& element,
                                            std::vector<ChatMessage>& messages) {
    SyncedConversation read;
    read.first_message = messages.size();
    // A missing or unreadable time counts as 0 and sorts last.
    read.order = json_as_u64(member(element, "timestamp")).value_or(0);
    read.key = conversation_key(element);
    if (!read.key) {
        return read;
    }
    if (const auto version = json_as_i64(member(element, "version")); version && *version > 0) {
        read.version = *version;
    }
    if (const auto seq = json_as_u64(member(element, "last_msg_seq"));
        seq && *seq > 0 && *seq < kSeqLimit) {
        read.last_msg_seq = static_cast<std::uint32_t>(*seq);
    }
    // None is kept apart from false: only none lets the peer's flag decide later.
    read.stick = integer_flag(&element, "stick");
    read.mute = integer_flag(&element, "mute");
    if (const auto timestamp = json_as_i64(member(element, "timestamp"));
        timestamp && *timestamp > 0) {
        read.row.last_activity_at = *timestamp;
    }
    read.row.unread = payload::json_u64_field(element, "unread");

    // Without a recents array the conversation still counts; it just has no messages and a default
    // preview.
    const auto recents = element.find("recents");
    if (recents == element.end() || !recents->is_array()) {
        return read;
    }
    // Done for all recents before they are read, since the preview and the type check below both
    // look at the payload, and an ended stream must count as the text it became.
    for (JsonValue& recent : *recents) {
        apply_finished_stream(recent);
    }
    // The preview may come from a recent that is not listed below (type 99).
    const auto first = std::ranges::find_if(*recents, [](const JsonValue& recent) {
        return !positive_integer(member(recent, "is_deleted"));
    });
    // When every recent is deleted, the preview and `last` keep their defaults.
    if (first != recents->end()) {
        read.row.preview = payload::apply_message_extra(*first);
        read.last = LastMessageRef{payload::read_message_id(*first),
                                   json_as_u64(member(*first, "message_seq")).value_or(0)};
    }
    const auto base = media_base_url(client);
    // Scratch map for one recent at a time: it is emptied after each entry, so `begin()` is the
    // number just noted. The numbers stay with the conversation until its row is built, so a
    // dropped conversation adds none to the result.
    OwnClientMsgNos numbers;
    for (JsonValue& recent : *recents) {
        const auto type = type_number(payload::payload_type(member(recent, "payload")));
        if (is_unlisted_payload_type(type) || positive_integer(member(recent, "is_deleted"))) {
            continue;
        }
        // The reply is ours: the recent is rewritten in place of a copy.
        if (base) {
            rebase_record_media(recent, *base);
        }
        // Built after the rebasing above, so that the message carries the rewritten media URLs.
        ChatMessage message = payload::chat_message_from_server_json(*read.key, recent);
        if (message.seq == 0 || message.id.empty()) {
            continue;
        }
        // Reads the id of `message`, so it has to come before the move into the list.
        note_own_client_msg_no(client, recent, message, numbers);
        if (!numbers.empty()) {
            read.own_numbers.emplace_back(std::move(*numbers.begin()));
            numbers.clear();
        }
        // The list and the count grow together; `take_messages` relies on the run being exactly
        // this long.
        messages.push_back(std::move(message));
        ++read.message_count;
    }
    *recents = nullptr;
    return read;
}

std::optional<ConversationSummary> parse_synced_conversation(SyncedConversation& conversation,
                                                             const SyncPeers& peers,
                                                             ConversationSyncResult& result) {
    // Relies on `read_groups` having filled `disbanded_groups`. The return comes before any table
    // is written, so a dropped conversation leaves no version, seq or last message behind.
    if (!conversation.key || result.disbanded_groups.contains(*conversation.key)) {
        return std::nullopt;
    }
    const ConversationKey& key = *conversation.key;
    if (conversation.version) {
        result.versions.insert_or_assign(key, *conversation.version);
    }
    if (conversation.last_msg_seq) {
        result.last_msg_seqs.insert_or_assign(key, *conversation.last_msg_seq);
    }
    // From here on the conversation gives up its row, last message and numbers. `first_message`
    // and `message_count` stay intact, since `take_messages` reads them afterwards.
    ConversationSummary row = std::move(conversation.row);
    const JsonValue* peer = find_peer(peers, key);
    row.title = conversation_title(peer, key.channel_id);
    // The conversation's own flag wins even when it is false: "stick" 0 with a peer's "top" 1
    // gives false, a missing "stick" with the same peer gives true, and neither gives false.
    row.pinned =
        conversation.stick.or_else([&] { return integer_flag(peer, "top"); }).value_or(false);
    row.muted =
        conversation.mute.or_else([&] { return integer_flag(peer, "mute"); }).value_or(false);
    row.key = key;
    result.last_messages.insert_or_assign(key, std::move(conversation.last));
    for (auto& [id, number] : conversation.own_numbers) {
        result.own_client_msg_nos.insert_or_assign(std::move(id), std::move(number));
    }
    return row;
}

expected<ConversationSyncResult, std::string> sync_conversations(ApiClient& client,
                                                                 std::string_view device_uuid,
                                                                 std::int64_t version,
                                                                 std::string_view last_msg_seqs,
                                                                 std::int32_t msg_count) {
    if (device_uuid.empty() || version < 0 || msg_count < 0) {
        return unexpected(std::string(kSyncArgumentsText));
    }
    JsonValue body = JsonValue::object();
    body["version"] = version;
    body["last_msg_seqs"] = last_msg_seqs;
    body["msg_count"] = msg_count;
    body["device_uuid"] = device_uuid;
    // Takes the raw response instead of parsed JSON, so that the conversations can be read from
    // the body one by one.
    auto response = client.request_json(kSyncPath, body, kJsonPost, kDefaultRequestTimeoutMs);
    if (!response) {
        return unexpected(std::move(response.error().message));
    }
    return read_conversation_sync_response(client, std::move(*response));
}

expected<ConversationSyncResult, std::string> read_conversation_sync_response(
    const ApiClient& client, HttpResponse response) {
    // A 204 has no content to stream. The body must stay in `response` until this attempt is over,
    // because the common reading below starts anew from it; conversations gathered before a parse
    // failure go away with `reading`.
    if (response.status >= 200 && response.status <= 299 && response.status != 204) {
        SyncReading reading(client);
        if (auto root = parse_json_streaming_member(response.body, kConversationsKey, reading)) {
            // A body that parses but has the wrong shape fails here with the list format text and
            // is not read a second time.
            return reading.finish(std::move(*root));
        }
    }
    // Blank and unreadable bodies and refusals take their texts from the common reading.
    auto reply = parse_json_response(std::move(response));
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return read_conversation_sync_reply(client, std::move(*reply));
}

// Feeds an already parsed reply through the same reading. The elements are moved out and the
// member is reset to an empty array, not removed, because `finish` refuses a reply without that
// array.
expected<ConversationSyncResult, std::string> read_conversation_sync_reply(const ApiClient& client,
                                                                           JsonValue reply) {
    SyncReading reading(client);
    const auto conversations = reply.find(kConversationsKey);
    if (conversations != reply.end() && conversations->is_array()) {
        for (JsonValue& element : *conversations) {
            reading.element(std::move(element));
        }
        *conversations = JsonValue::array();
    }
    return reading.finish(std::move(reply));
}

expected<void, std::string> ack_conversation_sync(ApiClient& client, std::string_view device_uuid,
                                                  std::int64_t cmd_version) {
    JsonValue body = JsonValue::object();
    body["device_uuid"] = device_uuid;
    body["cmd_version"] = cmd_version;
    // Only success or failure matters; the content of the reply is dropped.
    if (auto reply = client.post_json(kSyncAckPath, body); !reply) {
        return unexpected(std::move(reply.error()));
    }
    return {};
}

expected<UnreadClearResult, RetryableError> clear_unread(ApiClient& client,
                                                         const ConversationKey& key,
                                                         std::uint32_t message_seq) {
    JsonValue body = JsonValue::object();
    body["channel_id"] = key.channel_id;
    body["channel_type"] = key.kind;
    body["unread"] = 0;
    body["message_seq"] = message_seq;
    auto reply =
        request_json_retryable(client, kClearUnreadPath, body, kJsonPut, is_retryable_clear_status);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    // The count returned is the one from the reply, not the 0 sent above.
    return UnreadClearResult{payload::json_u64_field(*reply, "unread"),
                             payload::unread_snapshot_from_json(*reply)};
}

expected<void, std::string> update_conversation_setting(ApiClient& client,
                                                        const ConversationKey& key,
                                                        const JsonValue& body) {
    if (key.kind != kPersonConversation && key.kind != kGroupConversation) {
        return unexpected(std::string(kSettingUnsupportedText));
    }
    if (!is_plain_conversation_id(key.channel_id)) {
        return unexpected(std::string(kInvalidConversationIdText));
    }
    // The kind check leaves two cases for the prefix, and the dereference relies on the id check.
    // A person "a_1" gives "users/a_1/setting".
    const std::string path = std::string(key.kind == kPersonConversation ? "users/" : "groups/") +
                             *encode_path_segment(key.channel_id) + "/setting";
    auto reply = request_json_retryable(client, path, body, kJsonPut, is_never_retryable_status);
    if (!reply) {
        return unexpected(std::move(reply.error().message));
    }
    return {};
}

expected<void, RetryableError> delete_conversation(ApiClient& client, const ConversationKey& key) {
    // A wrong kind and a wrong id end in the same final error, before anything is sent.
    if ((key.kind != kPersonConversation && key.kind != kGroupConversation) ||
        !is_plain_conversation_id(key.channel_id)) {
        return unexpected(final_error(kInvalidConversationIdText));
    }
    const std::string path =
        "conversations/" + *encode_path_segment(key.channel_id) + "/" + std::to_string(key.kind);
    auto reply = request_json_retryable(client, path, JsonValue::object(), kJsonDelete,
                                        is_never_retryable_status);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return {};
}

}  // namespace mirvok::core
