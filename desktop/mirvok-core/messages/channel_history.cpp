/*
 * Fetches stretches of a conversation from the server and turns the JSON replies into messages
 * with their reactions, read counts and paging marks. Every fetch goes through one request
 * function, which checks the arguments and posts them. Page fetches then repair the records in
 * place, gather bounds and deleted ids over the whole reply, and only then filter and convert
 * record by record. The two lookups of a single message ask for one record from its seq and judge
 * it themselves, without building a page. Nothing is kept here between calls.
 */
#include "mirvok-core/messages/channel_history.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "mirvok-core/cache/utf8_check.hpp"
#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/messages/record_fields.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/media_rebase.hpp"
#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/base64.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_as_u64;
using server_record::kSeqLimit;
using server_record::member;
using server_record::positive_integer;

// A stream record needs the first bit set and the second clear: a setting of 0x02 qualifies, 0x22
// does not.
constexpr std::uint64_t kStreamSetting = 0x02;
constexpr std::uint64_t kStreamSettingExcluded = 0x20;
constexpr std::string_view kChannelSyncPath = "message/channel/sync";
constexpr std::uint16_t kTypingPayloadType = 99;
constexpr std::uint16_t kSignallingPayloadType = 9994;

// Negative integers count too; strings, booleans and fractions such as 1.0 do not.
bool nonzero_integer(const JsonValue& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() != 0;
    }
    return value.is_number_integer() && value.get<std::int64_t>() != 0;
}

// "is_deleted", "revoke" or "message_extra"."revoke" is a positive integer.
bool deleted_or_recalled(const JsonValue& record) {
    return positive_integer(member(record, "is_deleted")) ||
           positive_integer(member(record, "revoke")) ||
           positive_integer(member(member(record, "message_extra"), "revoke"));
}

// The span points into the reply, which must outlive it and keep its array unchanged. Anything but
// an array reads as an empty list.
std::span<const JsonValue> message_list(const JsonValue& reply) {
    const JsonValue& messages = member(reply, "messages");
    if (!messages.is_array()) {
        return {};
    }
    return messages.get_ref<const JsonValue::array_t&>();
}

bool cleared_at_or_above(const JsonValue& reply, std::uint64_t seq) {
    // With a mark of 40, seq 40 is cleared and 41 is not. A missing mark reads as 0, so only seq 0
    // would then count as cleared.
    return json_as_u64(member(reply, "cleared_through_message_seq")).value_or(0) >= seq;
}

bool is_record_at(const JsonValue& record, std::uint64_t seq, std::string_view id) {
    // Both must agree, since the reply may hold a different record. One without a readable seq
    // does not match, not even for seq 0.
    return json_as_u64(member(record, "message_seq")) == seq &&
           payload::read_message_id(record) == id;
}

// A text payload of a stream arrives Base64-encoded, possibly wrapped, and with or without
// padding; whatever does not decode to an object leaves an empty base.
JsonValue stream_base_payload(const JsonValue& payload) {
    // The base only contributes fields beside the type and the text, which the caller sets itself,
    // so an empty base loses no text.
    if (payload.is_object()) {
        return payload;
    }
    const auto text = json_as_string(payload);
    if (!text) {
        return JsonValue::object();
    }
    std::string compact;
    compact.reserve(text->size());
    for (const char c : *text) {
        if (c != '\r' && c != '\n' && c != ' ') {
            compact.push_back(c);
        }
    }
    auto bytes = base64_decode(compact);
    if (!bytes) {
        bytes = base64_decode_unpadded(compact);
    }
    if (!bytes) {
        return JsonValue::object();
    }
    auto value = parse_json_bytes(*bytes);
    // The caller assigns fields by key, which an array or a plain value would not accept.
    if (!value || !value->is_object()) {
        return JsonValue::object();
    }
    return std::move(*value);
}

std::uint64_t readed_count(const JsonValue& record) {
    // The count can stand in either place and the larger wins: 3 in the extra part and 5 on the
    // record give 5.
    return std::max(payload::json_u64_field(member(record, "message_extra"), "readed_count"),
                    payload::json_u64_field(record, "readed_count"));
}

expected<HistoryPage, RetryableError> read_history_reply(const ApiClient& client,
                                                         const ConversationKey& key,
                                                         std::uint64_t start_seq, JsonValue reply) {
    const auto messages = reply.find("messages");
    if (messages != reply.end() && messages->is_array()) {
        const auto base = media_base_url(client);
        for (JsonValue& record : *messages) {
            // Has to come before the rebase: a payload that arrived as Base64 text becomes an
            // object here, and only then can the media URLs in it be reached.
            apply_finished_stream(record);
            if (base) {
                rebase_record_media(record, *base);
            }
        }
    }
    // Null counts as an empty page; a missing field or any other type is a format error.
    if (messages == reply.end() || !(messages->is_array() || messages->is_null())) {
        return unexpected(final_error(kMessageListFormatText));
    }

    HistoryPage page;
    if (const auto cleared = payload::json_cleared_through_seq(reply)) {
        page.cleared_through = static_cast<std::uint32_t>(*cleared);
    }
    const std::span<const JsonValue> records = message_list(reply);
    // Start seq 0 wraps to the largest bound, so every seq qualifies.
    const std::uint64_t bound = start_seq - 1;
    const std::uint64_t floor = page.cleared_through.value_or(0);
    std::unordered_set<std::string> deleted;
    for (const JsonValue& record : records) {
        // Bounds are taken from hidden records too, so paging moves on even when a whole page is
        // deleted. With start 51 and a clear mark of 20, seqs 18, 30, 49 and 51 give a cursor of
        // 30 and a highest seq of 51. For a start other than 0 the cursor stays below it, so the
        // next older page cannot repeat this one.
        if (const auto seq = json_as_u64(member(record, "message_seq"))) {
            page.max_seq = std::max(page.max_seq, *seq);
            if (*seq > floor && *seq <= bound) {
                page.older_cursor = std::min(page.older_cursor.value_or(*seq), *seq);
            }
        }
        if (positive_integer(member(record, "is_deleted"))) {
            // Empty ids stay out of the set, otherwise one deleted record without an id would hide
            // all others without one.
            if (std::string id = payload::read_message_id(record); !id.empty()) {
                deleted.insert(id);
                page.deleted_ids.push_back(std::move(id));
            }
        }
    }
    // A second walk, because a live copy can stand before the record that marks its id as deleted.
    for (const JsonValue& record : records) {
        if (history_message_visible(record, page.cleared_through, deleted)) {
            append_history_entry(client, key, record, page);
        }
    }
    return page;
}

}  // namespace

bool is_unlisted_payload_type(std::uint16_t type) {
    return type == kTypingPayloadType || type == kSignallingPayloadType;
}

bool sent_by_signed_in_user(const ApiClient& client, const ChatMessage& message) {
    // Without the test for an empty uid, a message with no sender would count as the user's own
    // while nobody is signed in.
    return !client.uid().empty() && message.sender == client.uid();
}

std::optional<std::string> media_base_url(const ApiClient& client) {
    if (!client.base_url()) {
        return std::nullopt;
    }
    return client.base_url()->href();
}

void rebase_record_media(JsonValue& record, std::string_view base_url) {
    if (!record.is_object()) {
        return;
    }
    if (const auto it = record.find("payload"); it != record.end()) {
        payload::rebase_payload_media_urls(*it, base_url, payload::kRebaseDepth);
    }
}

void apply_finished_stream(JsonValue& record) {
    // Any record that is not a usable finished stream keeps the payload it came with.
    if (auto finished = finished_stream_payload(record)) {
        record["payload"] = std::move(*finished);
    }
}

std::optional<JsonValue> finished_stream_payload(const JsonValue& record) {
    const auto setting = json_as_u64(member(record, "setting"));
    // A missing or oversized setting is treated like one without the stream bit.
    if (!setting || *setting >= kSeqLimit || (*setting & kStreamSetting) == 0 ||
        (*setting & kStreamSettingExcluded) != 0) {
        return std::nullopt;
    }
    // Only an end of exactly 1 counts as finished, and a deleted or recalled stream must not get
    // its text back.
    if (json_as_u64(member(record, "end")) != 1u || nonzero_integer(member(record, "is_deleted")) ||
        nonzero_integer(member(record, "revoke")) ||
        nonzero_integer(member(member(record, "message_extra"), "revoke"))) {
        return std::nullopt;
    }
    const auto data = json_as_string(member(record, "stream_data"));
    if (!data) {
        return std::nullopt;
    }
    // Decoded as it stands, with neither the removal of line breaks nor the unpadded second try
    // that the payload gets.
    const auto bytes = base64_decode(*data);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    std::string text(bytes->begin(), bytes->end());
    // A result here is the description of an error. JSON strings must be valid UTF-8, so other
    // bytes are refused before they enter the payload.
    if (cache::utf8_error_text(text)) {
        return std::nullopt;
    }
    // Other fields of the base survive: type 7, content "a" and a field "x" become type 1, the
    // streamed text and the same "x".
    JsonValue payload = stream_base_payload(member(record, "payload"));
    payload["type"] = 1;
    payload["content"] = std::move(text);
    return payload;
}

bool history_message_visible(const JsonValue& record, std::optional<std::uint32_t> cleared_through,
                             const std::unordered_set<std::string>& deleted_ids) {
    if (is_unlisted_payload_type(type_number(payload::payload_type(member(record, "payload")))) ||
        positive_integer(member(record, "is_deleted"))) {
        return false;
    }
    // With a mark of 100, seq 100 is hidden and 101 is shown. Once there is a mark, a record
    // without a readable seq is hidden as well, because it cannot be placed above it.
    if (cleared_through) {
        const auto seq = json_as_u64(member(record, "message_seq"));
        if (!seq || *seq <= *cleared_through) {
            return false;
        }
    }
    // A second copy of a deleted message goes with it.
    return !deleted_ids.contains(payload::read_message_id(record));
}

void append_history_entry(const ApiClient& client, const ConversationKey& key,
                          const JsonValue& record, HistoryPage& page) {
    ChatMessage message = payload::chat_message_from_server_json(key, record);
    note_own_client_msg_no(client, record, message, page.own_client_msg_nos);
    // Recalled messages and those without an id still join the page, but bring no reactions or
    // read counts.
    if (!message.id.empty() && message.content_type != type_number(PayloadType::Recalled)) {
        for (const JsonValue& element : payload::json_array_field(record, "reactions")) {
            if (auto reaction = payload::parse_reaction_record(element, message.id)) {
                page.reactions.push_back(std::move(*reaction));
            }
        }
        // Read counts are kept for the user's own messages only, and a count of 0 is left out.
        if (sent_by_signed_in_user(client, message)) {
            if (const std::uint64_t count = readed_count(record); count > 0) {
                page.read_counts.push_back(ReadCount{message.id, count});
            }
        }
    }
    // Comes last, since the move empties the message whose id and sender are read above.
    page.messages.push_back(std::move(message));
}

expected<JsonValue, RetryableError> request_channel_sync(ApiClient& client,
                                                         const ConversationKey& key,
                                                         std::uint64_t start_seq,
                                                         std::uint32_t limit,
                                                         std::uint8_t pull_mode) {
    // Bad arguments are turned down here as final errors, before anything is sent.
    if (start_seq >= kSeqLimit) {
        return unexpected(final_error(kSeqOutOfRangeText));
    }
    if (key.channel_id.empty() || key.kind == 0 || pull_mode > kPullNewer) {
        return unexpected(final_error(kHistoryArgumentsText));
    }
    JsonValue body = JsonValue::object();
    body["channel_id"] = key.channel_id;
    body["channel_type"] = key.kind;
    body["start_message_seq"] = start_seq;
    body["end_message_seq"] = 0;
    body["limit"] = limit;
    body["pull_mode"] = pull_mode;
    body["stream_v2"] = 1;
    return request_json_retryable(client, kChannelSyncPath, body, kJsonPost,
                                  is_server_error_status);
}

expected<HistoryPage, RetryableError> fetch_history_page(ApiClient& client,
                                                         const ConversationKey& key,
                                                         std::uint64_t start_seq,
                                                         std::uint8_t pull_mode) {
    auto reply = request_channel_sync(client, key, start_seq, kHistoryPageLimit, pull_mode);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    // Needs the same start as the request, because the cursor's upper bound is derived from it.
    return read_history_reply(client, key, start_seq, std::move(*reply));
}

expected<HistoryPage, RetryableError> fetch_messages_around_seq(ApiClient& client,
                                                                const ConversationKey& key,
                                                                std::uint64_t seq) {
    if (seq == 0) {
        return unexpected(final_error(kMessageNotSyncedText));
    }
    // Seq 20 starts at 15, so up to five earlier messages come along; 3 starts at 1. The test
    // keeps the unsigned subtraction from wrapping, and the start from being 0, which means no
    // bound when the reply is read.
    const std::uint64_t start = seq > 5 ? seq - 5 : 1;
    auto page = fetch_history_page(client, key, start, kPullNewer);
    if (page) {
        // Records with equal seqs keep the order of the reply.
        std::ranges::stable_sort(page->messages, {}, &ChatMessage::seq);
    }
    return page;
}

// Gone is returned only on evidence in the reply: a clear mark, a deletion or recall, or a
// finished stream without usable text. A record that is absent or unfinished is Pending, and a
// failed request is passed on as its error.
expected<MessageLookup, RetryableError> fetch_message_at_seq(ApiClient& client,
                                                             const ConversationKey& key,
                                                             std::string_view message_id,
                                                             std::uint64_t seq) {
    using namespace message_lookup;
    const auto reply = request_channel_sync(client, key, seq, 1, kPullNewer);
    if (!reply) {
        return unexpected(reply.error());
    }
    if (cleared_at_or_above(*reply, seq)) {
        return Gone{};
    }
    const auto records = message_list(*reply);
    const auto found = std::ranges::find_if(
        records, [&](const JsonValue& record) { return is_record_at(record, seq, message_id); });
    if (found == records.end()) {
        return Pending{};
    }
    if (deleted_or_recalled(*found)) {
        return Gone{};
    }
    // Must be tested before the payload is built: finished_stream_payload gives none for an
    // unfinished stream too, which would then be reported as Gone.
    if (json_as_u64(member(*found, "end")) != 1u) {
        return Pending{};
    }
    auto payload = finished_stream_payload(*found);
    if (!payload) {
        return Gone{};
    }
    // The reply is const, so the finished payload goes into a copy of the record.
    JsonValue finished = *found;
    finished["payload"] = std::move(*payload);
    return Found{payload::chat_message_from_server_json(key, finished)};
}

// Gives the server's current copy of the message, but only if it parses to a RedPacket. A failed
// request, a cleared, deleted or absent record and any other kind of message all give none, so the
// caller cannot tell them apart.
std::optional<ChatMessage> message_exists_at_seq(ApiClient& client, const ChatMessage& message) {
    const auto reply =
        request_channel_sync(client, message.conversation, message.seq, 1, kPullNewer);
    if (!reply || cleared_at_or_above(*reply, message.seq)) {
        return std::nullopt;
    }
    for (const JsonValue& record : message_list(*reply)) {
        // A deleted record does not end the search; the first live match decides the result,
        // whatever follows it.
        if (!is_record_at(record, message.seq, message.id) ||
            positive_integer(member(record, "is_deleted"))) {
            continue;
        }
        ChatMessage copy = payload::chat_message_from_server_json(message.conversation, record);
        if (copy.detail && std::holds_alternative<MessageDetail::RedPacket>(copy.detail->value)) {
            return copy;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace mirvok::core
