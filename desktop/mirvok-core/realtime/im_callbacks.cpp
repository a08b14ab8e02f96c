/*
 * Translates the C callbacks of the messaging library into worker events. A callback reaches its
 * ImCallbackContext through the user pointer, copies what it needs out of the library's record and
 * posts events to the context's queue, from which the real-time loop takes them. Stream text and
 * complete messages come through separate callbacks. The media base is state shared with the loop,
 * which replaces it when the line changes, while incoming messages read it to rewrite their URLs.
 */
#include "mirvok-core/realtime/im_callbacks.hpp"

#include <mutex>
#include <string>
#include <utility>

#include "mirvok-core/cache/utf8_check.hpp"
#include "mirvok-core/payload/detail.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/media_rebase.hpp"
#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core {

namespace {

// im_on_persistent_message drops messages of this type and the next before it posts anything.
constexpr std::uint16_t kCommandPayloadType = 99;
constexpr std::uint16_t kHiddenPayloadType = 9994;
// Compared with the raw "content" template, so the placeholder stays unfilled; a notice with a
// name already put in would not match.
constexpr std::string_view kGroupDissolvedContent = "{0}已解散该群聊";

ImCallbackContext& context_of(void* user_data) {
    return *static_cast<ImCallbackContext*>(user_data);
}

// The payload text as JSON; a text that does not parse reads as null.
JsonValue parse_payload(const char* payload) {
    auto parsed = parse_json_str(string_from_c_string(payload));
    return parsed ? std::move(*parsed) : JsonValue();
}

std::uint16_t type_of(const JsonValue& payload) {
    return static_cast<std::uint16_t>(payload::payload_type(payload));
}

// Zero means no time. A value above the signed 64-bit maximum turns negative in the cast and is
// treated the same way.
std::optional<std::int64_t> sent_at(std::uint64_t timestamp) {
    const auto seconds = static_cast<std::int64_t>(timestamp);
    return seconds > 0 ? std::optional<std::int64_t>(seconds) : std::nullopt;
}

void post_group_notices(ImCallbackContext& context, const ConversationKey& conversation,
                        std::uint16_t type, const JsonValue& payload) {
    if (conversation.kind != kGroupConversation || conversation.channel_id.empty()) {
        return;
    }
    if (type == static_cast<std::uint16_t>(PayloadType::GroupProfileUpdated)) {
        const JsonValue& data = payload::json_member_or_null(payload, "data");
        // The name only has to be a string. The event carries the conversation, not the new name.
        if (data.is_object() &&
            payload::json_as_string(payload::json_member_or_null(data, "name"))) {
            post_worker_event<WorkerEvent::GroupNameChanged>(context, conversation);
        }
    } else if (type == static_cast<std::uint16_t>(PayloadType::SystemNotice)) {
        if (payload::json_as_string(payload::json_member_or_null(payload, "content")) ==
            kGroupDissolvedContent) {
            post_worker_event<WorkerEvent::GroupProfileChanged>(context, conversation);
        }
    }
}

// One delta of a stream: the message as the text so far shows it, beside the preview of the
// payload as it was received.
PendingMessage stream_delta(const qv_message& record, ConversationKey conversation,
                            std::string text) {
    const JsonValue received = parse_payload(record.payload);
    std::string base_text = payload::payload_preview_text(received);
    // A copy of the received payload is made to look like a text message with the text so far, so
    // that detail and keyboard are parsed from what is shown while other fields survive. A payload
    // that is not an object starts from an empty one. `text` is still needed here, so it is moved
    // into the message only afterwards.
    JsonValue shown = received.is_object() ? received : JsonValue::object();
    shown["type"] = 1;
    shown["content"] = text;

    ChatMessage message;
    message.sent_at = sent_at(record.timestamp);
    message.conversation = std::move(conversation);
    message.id = std::to_string(signed_message_id(record.message_id));
    message.sender = string_from_c_string(record.from_uid);
    message.text = std::move(text);
    message.detail = payload::parse_message_detail(shown);
    message.seq = record.message_seq;
    message.bot_keyboard = payload::parse_inline_keyboard(shown);
    message.content_type = static_cast<std::uint16_t>(PayloadType::Text);
    return PendingMessage{std::move(message), std::move(base_text)};
}

}  // namespace

// The lock covers just the swap, which leaves the old value in the parameter.
void ImCallbackContext::set_media_base(std::optional<std::string> base) {
    std::unique_lock lock(media_base_lock_);
    media_base_.swap(base);
}  // the old value goes after the lock is released

void ImCallbackContext::post(std::unique_ptr<WorkerEvent> event) noexcept {
    // A refused event comes back inside the failure and goes with it.
    (void)events_.try_send(std::move(event));
}

void im_on_state(std::int32_t state, void* context) noexcept {
    post_worker_event<WorkerEvent::ConnectionState>(context_of(context), state);
}

void im_on_sendack(const qv_send_ack* ack, void* context) noexcept {
    if (ack == nullptr) {
        return;
    }
    post_worker_event<WorkerEvent::SendAck>(context_of(context), ack->client_seq, ack->message_id,
                                            ack->message_seq, ack->reason);
}

void im_on_text_stream(const qv_message* message, const char* text, std::uint32_t length,
                       std::uint32_t state, void* context) noexcept {
    if (message == nullptr) {
        return;
    }
    ConversationKey conversation{string_from_c_string(message->channel_id), message->channel_type};
    const std::int64_t id = signed_message_id(message->message_id);
    // Later steps find the message by conversation, id and sequence, so a record lacking one of
    // them is ignored in every stream state.
    if (conversation.channel_id.empty() || message->message_seq == 0 || id <= 0) {
        return;
    }
    ImCallbackContext& target = context_of(context);
    switch (state) {
        case QV_TEXT_STREAM_DROPPED:
            post_worker_event<WorkerEvent::StreamMessage>(target, std::move(conversation),
                                                          std::to_string(id));
            return;
        // The end carries no text: the real-time loop answers it by requesting a load of the
        // finished message.
        case QV_TEXT_STREAM_END:
            post_worker_event<WorkerEvent::StreamEnded>(target, std::move(conversation),
                                                        std::to_string(id),
                                                        std::uint64_t{message->message_seq});
            return;
        case QV_TEXT_STREAM_PROGRESS: {
            // The text is measured by `length`, not by a terminating NUL. A null pointer becomes
            // an empty view, whatever length came with it.
            const std::string_view bytes =
                text == nullptr ? std::string_view() : std::string_view(text, length);
            // A delta with invalid UTF-8, such as one cut inside a multi-byte character, is
            // skipped whole instead of being repaired.
            if (bytes.empty() || cache::utf8_error_text(bytes)) {
                return;
            }
            post_worker_event<WorkerEvent::PendingMessages>(
                target, stream_delta(*message, std::move(conversation), std::string(bytes)));
            return;
        }
        default:
            return;
    }
}

void im_on_persistent_message(const qv_message* message, void* context) noexcept {
    if (message == nullptr || message->stream != 0) {
        return;  // a streamed message arrives through the text-stream callback
    }
    JsonValue payload = parse_payload(message->payload);
    const std::uint16_t type = type_of(payload);
    // Tested before the notices, so that a dropped message cannot cause a group event either.
    if (type == kCommandPayloadType || type == kHiddenPayloadType) {
        return;
    }
    ImCallbackContext& target = context_of(context);
    // Rewrites the payload in place before it is converted, so the posted message carries URLs on
    // the current base.
    target.with_media_base([&](std::string_view base) {
        payload::rebase_payload_media_urls(payload, base, payload::kRebaseDepth);
    });
    const ConversationKey conversation{string_from_c_string(message->channel_id),
                                       message->channel_type};
    // Posted ahead of the message itself, and before `payload` is moved into `received` below,
    // after which it could no longer be read.
    post_group_notices(target, conversation, type, payload);
    const payload::RealtimeMessage received{
        .message_id = signed_message_id(message->message_id),
        .seq = message->message_seq,
        .sender = string_from_c_string(message->from_uid),
        .timestamp = static_cast<std::int64_t>(message->timestamp),
        .payload = std::move(payload),
    };
    post_worker_event<WorkerEvent::MessageReceived>(
        target, payload::chat_message_from_realtime(conversation, received));
}

}  // namespace mirvok::core
