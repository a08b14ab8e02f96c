/*
 * Carries out edits, recalls, deletions and history clearing against the service, and looks up the
 * service's record of one message. Edits and recalls give back a changed copy of the caller's
 * message, built locally once the request has succeeded; the reply's content is not read for it. A
 * recall goes through the lookup first, since it needs a number found in that record. Clearing
 * history likewise reads a page first to learn which seq to clear through.
 */
#include "mirvok-core/messages/message_changes.hpp"

#include <limits>
#include <variant>

#include "mirvok-core/http/retryable_error.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok-core/payload/outgoing.hpp"
#include "mirvok/url.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member_or_null;

// 2^32 - 1, the upper bound for seqs that may be deleted and for clear boundaries that are
// believed.
constexpr std::uint64_t kLargestSeq32 = 4294967295u;

bool is_chat_kind(std::uint8_t kind) {
    return kind == kPersonConversation || kind == kGroupConversation;
}

// The quote a reply, or mentions with a reply, carry; mentions themselves are not re-sent.
const ReplyQuote* reply_quote(const ChatMessage& message) {
    if (!message.detail) {
        return nullptr;
    }
    if (const auto* reply = std::get_if<MessageDetail::Reply>(&message.detail->value)) {
        return &reply->quote;
    }
    if (const auto* mentions = std::get_if<MessageDetail::Mentions>(&message.detail->value)) {
        return mentions->reply ? &*mentions->reply : nullptr;
    }
    return nullptr;
}

// An edit replaces the whole payload, so the quote of a reply has to be sent again or the edited
// message would lose it. Anything without a quote becomes a plain text payload.
JsonValue edited_payload(const ChatMessage& message, std::string_view text) {
    if (const ReplyQuote* quote = reply_quote(message)) {
        return payload::build_outgoing_payload(text, *quote);
    }
    JsonValue payload = JsonValue::object();
    payload["type"] = 1;
    payload["content"] = text;
    return payload;
}

// The first message is tested against itself too, which is how its own conversation kind gets
// checked. A seq of 0 or an id that does not read as a positive number is refused.
bool deletable_with(const ChatMessage& message, const ConversationKey& first) {
    return is_chat_kind(message.conversation.kind) && message.conversation == first &&
           message.seq >= 1 && message.seq <= kLargestSeq32 &&
           payload::positive_message_id(message.id).has_value();
}

}  // namespace

expected<ChatMessage, std::string> edit_message(ApiClient& client, const ChatMessage& message,
                                                std::string_view new_text) {
    // Trimming serves the emptiness test alone: the text is sent as typed, and outer spaces count
    // towards the limit. The limit is in bytes, so of characters taking three bytes in UTF-8 at
    // most 5461 fit.
    if (utf8::trim(new_text).empty() || new_text.size() > kEditTextLimit) {
        return unexpected(std::string(kInvalidEditText));
    }
    JsonValue body = JsonValue::object();
    body["message_id"] = message.id;
    body["message_seq"] = message.seq;
    body["channel_id"] = message.conversation.channel_id;
    body["channel_type"] = message.conversation.kind;
    // The new payload travels as JSON text inside a string member, not as a nested object.
    body["content_edit"] = compact_json_text(edited_payload(message, new_text));
    if (auto reply = client.post_json("message/edit", body); !reply) {
        return unexpected(std::move(reply.error()));
    }
    ChatMessage edited = message;
    edited.text = std::string(new_text);
    edited.edited = true;
    return edited;
}

expected<JsonValue, std::string> fetch_channel_messages(ApiClient& client,
                                                        const ChatMessage& message) {
    if (message.id.empty() || message.seq == 0) {
        return unexpected(std::string(kNotDeliveredText));
    }
    JsonValue body = JsonValue::object();
    body["channel_id"] = message.conversation.channel_id;
    body["channel_type"] = message.conversation.kind;
    body["start_message_seq"] = message.seq;
    // Asks for the seq and the one after it, for example 41 to 42. The largest value is kept as it
    // is, because adding 1 would wrap it to 0.
    body["end_message_seq"] =
        message.seq == std::numeric_limits<std::uint64_t>::max() ? message.seq : message.seq + 1;
    body["limit"] = 2;
    body["pull_mode"] = 1;
    auto reply = client.post_json("message/channel/sync", body);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const auto cleared = json_as_u64(json_member_or_null(*reply, "cleared_through_message_seq"));
    // A boundary covers its own seq: for message 41, a boundary of 41 or 50 means gone, and 40
    // does not. A boundary beyond 32 bits is ignored and the search goes on.
    if (cleared && *cleared <= kLargestSeq32 && *cleared >= message.seq) {
        return unexpected(std::string(kOriginalGoneText));
    }
    const auto records = payload::json_array_field(*reply, "messages");
    // Deletion is looked for across all records before any is accepted, so a deleted record with
    // this id wins over a matching one listed ahead of it. The seq is not compared here.
    for (const JsonValue& record : records) {
        if (payload::read_message_id(record) == message.id &&
            json_as_u64(json_member_or_null(record, "is_deleted")).value_or(0) != 0) {
            return unexpected(std::string(kOriginalGoneText));
        }
    }
    for (const JsonValue& record : records) {
        if (payload::read_message_id(record) == message.id &&
            json_as_u64(json_member_or_null(record, "message_seq")) == message.seq) {
            return record;
        }
    }
    return unexpected(std::string(kOriginalMissingText));
}

expected<ChatMessage, std::string> revoke_message(ApiClient& client, const ChatMessage& message) {
    auto copy = fetch_channel_messages(client, message);
    if (!copy) {
        return unexpected(std::move(copy.error()));
    }
    // The number is taken from the service's record, not from the local message, and without it no
    // recall is sent.
    const auto client_msg_no = json_as_string(json_member_or_null(*copy, "client_msg_no"));
    if (!client_msg_no || client_msg_no->empty()) {
        return unexpected(std::string(kNoClientMsgNoText));
    }
    const std::string path =
        "message/revoke?channel_id=" + form_urlencode(message.conversation.channel_id) +
        "&channel_type=" + std::to_string(message.conversation.kind) +
        "&message_id=" + form_urlencode(message.id) +
        "&client_msg_no=" + form_urlencode(*client_msg_no);
    if (auto reply = client.post_json(path, JsonValue::object()); !reply) {
        return unexpected(std::move(reply.error()));
    }
    // Everything that showed the old content is reset, while id, seq and conversation stay, so the
    // copy can take the original's place.
    ChatMessage recalled = message;
    recalled.text = std::string(kRecalledText);
    recalled.content_type = kRecalledPayloadType;
    recalled.edited = false;
    recalled.attachment.reset();
    recalled.group_invite.reset();
    recalled.detail.reset();
    recalled.bot_keyboard.reset();
    return recalled;
}

expected<std::pair<ConversationKey, std::vector<std::string>>, std::string> delete_messages(
    ApiClient& client, const std::vector<ChatMessage>& messages) {
    if (messages.empty()) {
        return unexpected(std::string(kNothingToDeleteText));
    }
    const ConversationKey& first = messages.front().conversation;
    JsonValue body = JsonValue::array();
    std::vector<std::string> ids;
    // One unsuitable message refuses the whole selection, since the single request goes out after
    // the loop has accepted every item.
    for (const ChatMessage& message : messages) {
        if (!deletable_with(message, first)) {
            return unexpected(std::string(kMixedDeleteText));
        }
        JsonValue item = JsonValue::object();
        item["message_id"] = message.id;
        item["message_seq"] = message.seq;
        item["channel_id"] = first.channel_id;
        item["channel_type"] = first.kind;
        body.push_back(std::move(item));
        ids.push_back(message.id);
    }
    auto reply =
        request_json_retryable(client, "message", body, kJsonDelete, is_never_retryable_status);
    if (!reply) {
        return unexpected(std::move(reply.error().message));
    }
    return std::pair{first, std::move(ids)};
}

expected<std::uint64_t, std::string> clear_history_through(ApiClient& client,
                                                           const ConversationKey& key) {
    if (key.channel_id.empty() || !is_chat_kind(key.kind)) {
        return unexpected(std::string(kInvalidConversationText));
    }
    auto page = fetch_history_page(client, key, 0, kPullOlder);
    if (!page) {
        return unexpected(std::move(page.error().message));
    }
    // A nonzero highest seq of the fetched page is posted as the new boundary and returned. Zero
    // leaves nothing to post, and the code falls through to a boundary the service already has.
    if (page->max_seq != 0) {
        JsonValue body = JsonValue::object();
        body["channel_id"] = key.channel_id;
        body["channel_type"] = key.kind;
        body["message_seq"] = page->max_seq;
        if (auto reply = client.post_json("message/offset", body); !reply) {
            return unexpected(std::move(reply.error()));
        }
        return page->max_seq;
    }
    // Clearing an already cleared conversation therefore succeeds with the existing boundary and
    // sends no second request.
    if (page->cleared_through) {
        return std::uint64_t{*page->cleared_through};
    }
    return unexpected(std::string(kNothingToClearText));
}

}  // namespace mirvok::core
