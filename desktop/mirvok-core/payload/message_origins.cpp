/*
 * Builds a ChatMessage from a server record, a realtime message, a stored message or a cache row,
 * and writes the content under which the program stores a message of its own. Stored content goes
 * first through a streaming reader that accepts only the program's plain form, then through a JSON
 * tree; revoked or foreign content is wrapped as a server record so that one set of rules serves
 * both. The two writers and the two readers of "desktop_cache" share one layout, so a change to
 * its members or version has to be made in all four.
 */
#include "mirvok-core/payload/message_origins.hpp"

#include <utility>

#include "mirvok-core/payload/detail.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/media.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/json_sink.hpp"
#include "mirvok/json_source.hpp"
#include "mirvok/message_detail_json.hpp"

namespace mirvok::core::payload {
namespace {

// Neither true, "1" nor 1.0 counts, so whoever builds a record must write the flag as an integer.
bool is_integer_one(const JsonValue& value) {
    return value.is_number_integer() && json_as_u64(value) == 1u;
}

std::optional<std::string> non_empty_string(const JsonValue& value) {
    const auto text = json_as_string(value);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return std::string(*text);
}

// Unlike non_empty_string, this keeps an empty string as a present value; only a value that is not
// a string gives none.
std::optional<std::string> optional_string(const JsonValue& value) {
    const auto text = json_as_string(value);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The fields every origin takes from the payload of a message that is not recalled.
void fill_from_payload(ChatMessage& message, const JsonValue& payload) {
    message.content_type = type_number(payload_type(payload));
    message.group_invite = group_invite_no(payload);
    message.attachment = payload_media_key(payload);
    message.bot_keyboard = parse_inline_keyboard(payload);
    message.detail = parse_message_detail(payload);
}

// Clears all that could show the withdrawn content, so it works on a message in any state. The
// conversation, id, seq and sender stay, which keeps the message in its place.
void make_recalled_by_service(ChatMessage& message) {
    message.content_type = type_number(PayloadType::Recalled);
    message.text = kRecalledText;
    message.attachment.reset();
    message.bot_keyboard.reset();
    message.detail.reset();
    message.group_invite.reset();
    message.edited = false;
}

// An absent text is written as null, not left out, so the member is there in every stored content.
JsonValue optional_text_value(const std::optional<std::string>& text) {
    return text ? JsonValue(*text) : JsonValue(nullptr);
}

}  // namespace

// The string members are preferred, with an empty one passed over, and then "message_id" is taken
// as a string or a number. A number 42 becomes "42"; with nothing usable the id is empty.
std::string read_message_id(const JsonValue& record) {
    for (const auto* key : {"message_id_str", "message_idstr"}) {
        if (auto id = non_empty_string(json_member_or_null(record, key))) {
            return std::move(*id);
        }
    }
    const JsonValue& id = json_member_or_null(record, "message_id");
    if (id.is_string()) {
        return id.get<std::string>();
    }
    if (id.is_number()) {
        return id.dump();
    }
    return {};
}

bool is_recalled_record(const JsonValue& record) {
    return is_integer_one(json_member_or_null(record, "revoke")) ||
           is_integer_one(
               json_member_or_null(json_member_or_null(record, "message_extra"), "revoke"));
}

// The order decides: a recall wins over an edit, and an edit wins over the payload. An edit that
// is not an object is ignored.
std::string apply_message_extra(const JsonValue& record) {
    if (is_recalled_record(record)) {
        return std::string(kRecalledText);
    }
    const JsonValue& edit =
        json_member_or_null(json_member_or_null(record, "message_extra"), "content_edit");
    return payload_preview_text(edit.is_object() ? edit : json_member_or_null(record, "payload"));
}

ChatMessage chat_message_from_server_json(const ConversationKey& conversation,
                                          const JsonValue& record) {
    ChatMessage message;
    message.conversation = conversation;
    message.seq = json_as_u64(json_member_or_null(record, "message_seq")).value_or(0);
    message.sender = json_string_field(record, "from_uid");
    message.id = read_message_id(record);
    message.text = apply_message_extra(record);
    if (is_recalled_record(record)) {
        // The payload of a recalled record is not read at all, so nothing of it can reach the
        // message.
        make_recalled_by_service(message);
    } else {
        fill_from_payload(message, json_member_or_null(record, "payload"));
        // This is the test apply_message_extra uses to choose the edited text, so the flag and the
        // text agree. Only the text follows the edit; type, attachment, keyboard and detail come
        // from the record's payload.
        message.edited =
            json_member_or_null(json_member_or_null(record, "message_extra"), "content_edit")
                .is_object();
    }
    const auto timestamp = json_as_i64(json_member_or_null(record, "timestamp"));
    // A zero or negative time is treated as unknown and leaves sent_at unset.
    if (timestamp && *timestamp > 0) {
        message.sent_at = timestamp;
    }
    return message;
}

ChatMessage chat_message_from_realtime(const ConversationKey& conversation,
                                       const RealtimeMessage& incoming) {
    ChatMessage message;
    message.conversation = conversation;
    message.id = std::to_string(incoming.message_id);
    message.seq = incoming.seq;
    message.sender = incoming.sender;
    // No recall or edit is looked for here: the text comes straight from the payload, and the
    // edited flag keeps its default.
    message.text = payload_preview_text(incoming.payload);
    fill_from_payload(message, incoming.payload);
    if (incoming.timestamp > 0) {
        message.sent_at = incoming.timestamp;
    }
    return message;
}

namespace {

// The content the program writes for a message of its own (`build_desktop_cache_content`),
// read straight from its text without building the tree. None when the text holds anything
// else: another member, a member twice, a value of another kind, a detail or keyboard, a type
// that is no 16-bit unsigned integer, a version other than 1, or text that does not read; the
// tree reader then decides, as it always would have.
struct OwnContent {
    std::uint16_t type = 0;
    std::string content;
    std::optional<std::string> attachment;
    std::optional<std::string> group_invite;
};

std::optional<OwnContent> read_own_content(std::string_view text) {
    // The error carries no details because the caller sees only that nothing was read; the tree
    // reader reports real errors.
    const auto refused = [] { return JsonResult<bool>(unexpected(JsonError{})); };
    unsigned seen = 0;
    // Each member owns one bit of seen. The first "type" turns 0 into 1 and gives true; a second
    // finds the bit set and gives false, so its branch is skipped and the member ends in the
    // refusal. Callers compare the key before calling this, otherwise the bit of another member
    // would be set.
    const auto first = [&seen](unsigned member) {
        const bool again = (seen & member) != 0;
        seen |= member;
        return !again;
    };
    const auto unsigned_number = [](JsonTextSource& source) -> std::optional<std::uint64_t> {
        const auto kind = source.kind();
        if (!kind || *kind != JsonKind::Number) {
            return std::nullopt;
        }
        const auto number = source.number({});
        // A negative number such as -1 is not of the unsigned kind and is refused here.
        if (!number || number->kind != JsonNumber::Kind::Unsigned) {
            return std::nullopt;
        }
        return number->u;
    };
    const auto text_value = [](JsonTextSource& source) -> std::optional<std::string> {
        const auto kind = source.kind();
        if (!kind || *kind != JsonKind::String) {
            return std::nullopt;
        }
        auto value = source.string({});
        return value ? std::optional<std::string>(std::move(*value)) : std::nullopt;
    };
    const auto text_or_null = [&](JsonTextSource& source, std::optional<std::string>& out) {
        // Three outcomes: null leaves out empty and succeeds, another value must be a string, and
        // a failed probe is refused without reading on.
        const auto null = source.take_null();
        if (null && *null) {
            return JsonResult<bool>(true);
        }
        out = null ? text_value(source) : std::nullopt;
        return out ? JsonResult<bool>(true) : refused();
    };
    const auto only_null = [&](JsonTextSource& source) {
        const auto null = source.take_null();
        return null && *null ? JsonResult<bool>(true) : refused();
    };
    constexpr unsigned kType = 1, kContent = 2, kCache = 4, kVersion = 8, kAttachment = 16,
                       kInvite = 32, kDetail = 64, kKeyboard = 128;
    OwnContent own;
    const auto cache_member = [&](std::string_view key, JsonTextSource& source) {
        if (key == "version" && first(kVersion)) {
            return unsigned_number(source) == 1u ? JsonResult<bool>(true) : refused();
        }
        if (key == "attachment" && first(kAttachment)) {
            return text_or_null(source, own.attachment);
        }
        if (key == "group_invite" && first(kInvite)) {
            return text_or_null(source, own.group_invite);
        }
        // A detail or keyboard that is not null refuses the whole text, since restoring one needs
        // the tree.
        if ((key == "detail" && first(kDetail)) || (key == "bot_keyboard" && first(kKeyboard))) {
            return only_null(source);
        }
        return refused();
    };
    const auto member = [&](std::string_view key, JsonTextSource& source) {
        if (key == "type" && first(kType)) {
            const auto type = unsigned_number(source);
            // The limit is tested before the cast: 65536 would otherwise wrap to type 0.
            if (!type || *type > 65535) {
                return refused();
            }
            own.type = static_cast<std::uint16_t>(*type);
            return JsonResult<bool>(true);
        }
        if (key == "content" && first(kContent)) {
            auto content = text_value(source);
            if (!content) {
                return refused();
            }
            own.content = std::move(*content);
            return JsonResult<bool>(true);
        }
        if (key == "desktop_cache" && first(kCache)) {
            const auto kind = source.kind();
            if (!kind || *kind != JsonKind::Object || !source.object({}, cache_member)) {
                return refused();
            }
            return JsonResult<bool>(true);
        }
        return refused();
    };
    JsonTextSource source(text);
    // The four bits add up to 15. A text without the version reaches only 7 and is refused, while
    // a missing attachment or invite is accepted and means the same as null.
    constexpr unsigned kRequired = kType | kContent | kCache | kVersion;
    // finish() runs after the object to refuse text that follows it. What own holds by then is
    // dropped on any failure, so no half-read content gets out.
    if (!source.object({}, member) || !source.finish() || (seen & kRequired) != kRequired) {
        return std::nullopt;
    }
    return own;
}

// The program's own view: what the REST reading would give for the identity and the type,
// with everything it derives from the payload replaced, so none of that is derived.
ChatMessage own_view(const ConversationKey& conversation, const StoredMessage& stored,
                     std::uint16_t content_type, std::string content,
                     std::optional<std::string> attachment,
                     std::optional<std::string> group_invite) {
    // The detail, keyboard and edited flag keep their defaults here; the tree path of
    // chat_message_from_stored fills in the first two afterwards.
    ChatMessage message;
    message.conversation = conversation;
    message.seq = stored.seq;
    message.sender = stored.sender;
    message.id = std::to_string(stored.message_id);
    if (stored.timestamp > 0) {
        message.sent_at = stored.timestamp;
    }
    message.content_type = content_type;
    // The type must be set before this line, because the displayed text depends on it.
    message.text = cached_display_text(message.content_type, std::move(content));
    message.attachment = std::move(attachment);
    message.group_invite = std::move(group_invite);
    return message;
}

}  // namespace

expected<ChatMessage, JsonError> chat_message_from_stored(const ConversationKey& conversation,
                                                          const StoredMessage& stored,
                                                          UnreadableCachedField unreadable) {
    // The common case, the program's own form without extras, read without building a tree.
    if (!stored.revoked) {
        // A revoked message skips this path, as its stored content would be shown in place of the
        // recalled text.
        if (auto own = read_own_content(stored.content)) {
            return own_view(conversation, stored, type_number(PayloadType{own->type}),
                            std::move(own->content), std::move(own->attachment),
                            std::move(own->group_invite));
        }
    }
    // With an empty content the tree stays null, so the version lookup finds nothing and the
    // message is read as a server record with a null payload.
    JsonValue content;  // null for an empty content
    if (!stored.content.empty()) {
        auto parsed = parse_json_str(stored.content);
        if (!parsed) {
            return unexpected(std::move(parsed.error()));
        }
        content = std::move(*parsed);
    }
    const JsonValue& cache = json_member_or_null(content, "desktop_cache");
    const JsonValue& version = json_member_or_null(cache, "version");
    // Content without version 1 is not in the program's own form and is read as a service payload.
    // A revoked message goes the same way even with a valid cache, so that the recall rules apply.
    if (stored.revoked || !version.is_number_integer() || json_as_u64(version) != 1u) {
        JsonValue record = JsonValue::object();
        record["message_id"] = stored.message_id;
        record["message_seq"] = stored.seq;
        record["from_uid"] = stored.sender;
        record["timestamp"] = stored.timestamp;
        // The tree moves into the record here, so cache and version, which refer into it, must not
        // be used after this line.
        record["payload"] = std::move(content);
        // Written as an integer because is_recalled_record does not accept a boolean.
        record["revoke"] = stored.revoked ? 1 : 0;
        return chat_message_from_server_json(conversation, record);
    }
    // The outer "content" is the text to show, while the attachment and invite come from the
    // cache; neither is derived again from the payload.
    ChatMessage message = own_view(conversation, stored, type_number(payload_type(content)),
                                   json_string_field(content, "content"),
                                   optional_string(json_member_or_null(cache, "attachment")),
                                   optional_string(json_member_or_null(cache, "group_invite")));
    // A missing or null field is absent; otherwise its reader decides.
    std::optional<JsonError> refused;
    // Fills one optional field of the message. A failed read leaves that field unset and lets the
    // next one be tried; only the first error is kept.
    const auto restore = [&](auto& field, const char* key, auto read) {
        const JsonValue& value = json_member_or_null(cache, key);
        if (value.is_null()) {
            return;
        }
        if (auto read_back = read(value)) {
            field = std::move(*read_back);
        } else if (!refused) {
            refused = std::move(read_back.error());
        }
    };
    restore(message.detail, "detail", message_detail_from_value);
    restore(message.bot_keyboard, "bot_keyboard", bot_keyboard_from_value);
    // In any mode other than Fail, the message is returned without the fields that did not read.
    if (refused && unreadable == UnreadableCachedField::Fail) {
        return unexpected(std::move(*refused));
    }
    return message;
}

// Every member is written, with null for what is absent, and the version is the one
// chat_message_from_stored asks for. The edited flag is not stored.
JsonValue build_desktop_cache_content(const ChatMessage& message) {
    JsonValue cache = JsonValue::object();
    cache["version"] = 1;
    cache["attachment"] = optional_text_value(message.attachment);
    cache["group_invite"] = optional_text_value(message.group_invite);
    cache["detail"] =
        message.detail ? serialize_message_detail_value(*message.detail) : JsonValue(nullptr);
    cache["bot_keyboard"] = message.bot_keyboard
                                ? serialize_bot_keyboard_value(*message.bot_keyboard)
                                : JsonValue(nullptr);
    JsonValue content = JsonValue::object();
    content["type"] = message.content_type;
    content["content"] = message.text;
    content["desktop_cache"] = std::move(cache);
    return content;
}

namespace {

// A text as the tree's dump writes it: quoted and escaped alike, its bytes in the same order.
void append_json_text(std::string& out, const std::string& text) {
    // The text goes through the JSON writer for its quotes and escapes; appended raw, a quote or
    // line break in a message would break the document.
    out += compact_json_text(JsonValue(text));
}

void append_optional_json_text(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_json_text(out, *text);
    } else {
        out += "null";
    }
}

}  // namespace

std::string desktop_cache_content_text(const ChatMessage& message) {
    // Only a detail or keyboard needs the tree. Otherwise the text is put together directly and
    // must match, byte for byte, what the tree would give: type 1 with the text "hi" starts as
    // {"type":1,"content":"hi","desktop_cache":{"version":1,"attachment":null.
    if (message.detail || message.bot_keyboard) {
        return compact_json_text(build_desktop_cache_content(message));
    }
    // The members in the tree's order: {"type", "content", "desktop_cache": {"version",
    // "attachment", "group_invite", "detail", "bot_keyboard"}}.
    std::string out = R"({"type":)";
    out += std::to_string(message.content_type);
    out += R"(,"content":)";
    append_json_text(out, message.text);
    out += R"(,"desktop_cache":{"version":1,"attachment":)";
    append_optional_json_text(out, message.attachment);
    out += R"(,"group_invite":)";
    append_optional_json_text(out, message.group_invite);
    // The two braces close "desktop_cache" and then the whole content.
    out += R"(,"detail":null,"bot_keyboard":null}})";
    return out;
}

// Call this once content_type is set, since the displayed text depends on it. A missing body is
// handled as an empty one.
void set_cached_body(std::optional<std::string>&& body, ChatMessage& message) {
    message.text = cached_display_text(message.content_type, std::move(body).value_or(""));
}

// A missing keyboard, or one that does not decode, leaves the message's current keyboard
// untouched; this never clears it and reports no failure.
void set_cached_keyboard(const std::optional<std::string>& keyboard, ChatMessage& message) {
    if (keyboard) {
        if (auto rows = decode_bot_keyboard(*keyboard)) {
            message.bot_keyboard = std::move(*rows);
        }
    }
}

// Follows the same rule as the keyboard: only a detail that decodes replaces the current one.
void set_cached_detail(const std::optional<std::string>& detail, ChatMessage& message) {
    if (detail) {
        if (auto value = decode_message_detail(*detail)) {
            message.detail = std::move(*value);
        }
    }
}

expected<ChatMessage, ColumnError> chat_message_from_cache_row(
    const CachedMessageRow& row, const ConversationKey& conversation) {
    ChatMessage message;
    // The row is read into a local message, so on a bad column the partly filled message is
    // dropped and the caller gets only the error.
    if (auto read = read_cache_row_into(row, conversation, message); !read) {
        return unexpected(std::move(read.error()));
    }
    return message;
}

}  // namespace mirvok::core::payload
