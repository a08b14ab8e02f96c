#include "mirvok-core/payload/outgoing.hpp"

#include <variant>

#include "mirvok-core/payload/detail.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/media.hpp"
#include "mirvok-core/payload/media_rebase.hpp"
#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok-core/payload/preview.hpp"

// Payload type numbers come from the service and form an open set: the switches over them here
// name the kinds they treat and leave every other number to their default.
#pragma GCC diagnostic ignored "-Wswitch-enum"

namespace mirvok::core::payload {
namespace {

bool is_forwardable(PayloadType type) {
    using T = PayloadType;
    switch (type) {
        case T::Text:
        case T::Image:
        case T::AnimatedImage:
        case T::Voice:
        case T::Video:
        case T::Location:
        case T::ContactCard:
        case T::File:
        case T::MergedForward:
        case T::Sticker:
        case T::StickerAlternate:
            return true;
        default:
            return false;
    }
}

JsonValue quoted_payload(const ReplyQuote& quote) {
    JsonValue payload = JsonValue::object();
    if (!quote.attachment) {
        payload["type"] = type_number(PayloadType::Text);
        payload["content"] = quote.text;
        return payload;
    }
    const MessageAttachment& a = *quote.attachment;
    payload["type"] = a.kind;
    payload["url"] = a.path;
    payload["name"] = a.name ? JsonValue(*a.name) : JsonValue(nullptr);
    return payload;
}

// The edited content when "message_extra"."content_edit" is an object or the text of one, else
// the record's payload (null when absent).
JsonValue chosen_payload(const JsonValue& record) {
    const JsonValue& edit =
        json_member_or_null(json_member_or_null(record, "message_extra"), "content_edit");
    if (edit.is_object()) {
        return edit;
    }
    if (const auto text = json_as_string(edit)) {
        if (auto parsed = parse_json_str(*text); parsed && parsed->is_object()) {
            return std::move(*parsed);
        }
    }
    return json_member_or_null(record, "payload");
}

}  // namespace

JsonValue build_outgoing_payload(std::string_view text, const ReplyQuote& quote) {
    JsonValue reply = JsonValue::object();
    reply["message_id"] = quote.message_id;
    reply["message_seq"] = quote.message_seq;
    reply["from_uid"] = quote.from_uid;
    reply["from_name"] = quote.from_name;
    reply["payload"] = quoted_payload(quote);
    JsonValue payload = JsonValue::object();
    payload["type"] = type_number(PayloadType::Text);
    payload["content"] = text;
    payload["reply"] = std::move(reply);
    return payload;
}

expected<JsonValue, std::string> build_forward_payload(
    const JsonValue& record, std::optional<std::string_view> api_base_url) {
    if (is_recalled_record(record)) {
        return unexpected(std::string(kForwardRecalledText));
    }
    JsonValue payload = chosen_payload(record);
    if (api_base_url) {
        rebase_payload_media_urls(payload, *api_base_url, kRebaseDepth);
    }
    const PayloadType type = payload_type(payload);
    if (!is_forwardable(type)) {
        return unexpected(std::string(kForwardUnsupportedText));
    }
    if (is_media_payload_type(type) && !payload_media_key(payload)) {
        return unexpected(std::string(kForwardNoAttachmentText));
    }
    if (type == PayloadType::ContactCard) {
        const auto detail = parse_message_detail(payload);
        if (!detail || !std::holds_alternative<MessageDetail::ContactCard>(detail->value)) {
            return unexpected(std::string(kForwardInvalidCardText));
        }
    }
    return payload;
}

expected<std::pair<std::string, std::string>, std::string> forward_payload_text(
    const JsonValue& payload) {
    // Texts come from outside: ill-formed UTF-8 is replaced rather than refused.
    std::string text = payload.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    if (text.size() > kForwardTextLimit) {
        return unexpected(std::string(kForwardTooLongText));
    }
    return std::pair(payload_preview_text(payload), std::move(text));
}

}  // namespace mirvok::core::payload
