// The field rules by which every origin fills a `ChatMessage`, so that messages from the cache,
// the real-time connection, the store library and the REST interface compare and show alike.
// The operations of those subsystems (the cache's row reader, the persistent-message callback,
// the store read-back, the REST readers) build their messages through these functions.
//
// Payload-derived fields (type, attachment, invitation, keyboard, detail) follow the payload
// readers; a recalled record carries type `Recalled` and the recall placeholder only. REST and
// real-time readers never fail. The store read-back fails on content that is not JSON, and in
// its strict form also on a cached detail or keyboard that its reader refuses (otherwise that
// field is dropped); the cache row fails only when a column cannot be read (a detail or keyboard
// that cannot be read is dropped and the row kept).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::payload {

// The message id of a REST record: "message_id_str", else "message_idstr" (each when a non-empty
// string), else "message_id" (a string as it is, a number as its JSON text), else empty.
std::string read_message_id(const JsonValue& record);

// Whether "revoke", or "message_extra"."revoke", is the integer 1.
bool is_recalled_record(const JsonValue& record);

// The display text of a REST record: the placeholder when recalled, else the preview of the
// edited content when "message_extra"."content_edit" is an object, else of "payload".
std::string apply_message_extra(const JsonValue& record);

ChatMessage chat_message_from_server_json(const ConversationKey& conversation,
                                          const JsonValue& record);

// A message as the real-time connection delivers it, its payload already parsed.
struct RealtimeMessage {
    std::int64_t message_id = 0;
    std::uint32_t seq = 0;
    std::string sender;
    std::int64_t timestamp = 0;
    JsonValue payload;
};

ChatMessage chat_message_from_realtime(const ConversationKey& conversation,
                                       const RealtimeMessage& message);

// A message as the store library holds it; `content` is its content JSON text.
struct StoredMessage {
    std::int64_t message_id = 0;
    std::uint64_t seq = 0;
    std::string sender;
    std::int64_t timestamp = 0;
    bool revoked = false;
    std::string content;
};

// What the store read-back does with a cached detail or keyboard that is present, not null, and
// refused by its reader.
enum class UnreadableCachedField : std::uint8_t { Drop, Fail };

// Read as a REST record; the program's own view under "desktop_cache" (version 1) replaces the
// derived text, attachment, invitation, detail and keyboard unless the message is recalled.
expected<ChatMessage, JsonError> chat_message_from_stored(
    const ConversationKey& conversation, const StoredMessage& message,
    UnreadableCachedField unreadable = UnreadableCachedField::Drop);

// The content JSON under which a message is handed to the store library.
JsonValue build_desktop_cache_content(const ChatMessage& message);
// That content as the store library takes it: its dump, invalid UTF-8 replaced. A message
// without detail or keyboard (every plain text) is written straight, without the tree: the
// store is handed every received message.
std::string desktop_cache_content_text(const ChatMessage& message);

// The columns of a cached message row, in the order the cache selects them.
enum class CachedMessageColumn : int {
    Id,
    Seq,
    Sender,
    Body,
    Attachment,
    GroupInvite,
    ContentType,
    Detail,
    SentAt,
    Edited,
    BotKeyboard,
};

struct ColumnError {
    CachedMessageColumn column;
    std::string message;
    bool operator==(const ColumnError&) const = default;
};

// One result row of the cache; the cache implements it over its statement and its data
// protection. A read puts the column's value into `out`, none for NULL; a value of another kind,
// or one that cannot be unprotected or is not UTF-8, is an error of that column and leaves `out`
// unspecified. Reads fill the caller's values so that a row's texts are not moved through layers.
class CachedMessageRow {
  public:
    virtual ~CachedMessageRow() = default;
    virtual expected<void, ColumnError> integer(CachedMessageColumn column,
                                                std::optional<std::int64_t>& out) const = 0;
    virtual expected<void, ColumnError> text(CachedMessageColumn column,
                                             std::optional<std::string>& out) const = 0;
    virtual expected<void, ColumnError> protected_text(CachedMessageColumn column,
                                                       std::optional<std::string>& out) const = 0;
};

// The field rules for the columns that are not taken as they are, applied to a message whose
// content type is set: the body becomes the display text for that type; a keyboard or detail
// that does not decode is dropped and the message keeps everything else.
void set_cached_body(std::optional<std::string>&& body, ChatMessage& message);
void set_cached_keyboard(const std::optional<std::string>& keyboard, ChatMessage& message);
void set_cached_detail(const std::optional<std::string>& detail, ChatMessage& message);

// Reads a cached row into a default-constructed message (a page builds its messages in place):
// the content type first, which fails the row when it cannot be read or lies outside 0..65535,
// then the other columns in select order; the first read that fails fails the row and leaves
// the message unspecified. Texts go straight into their fields. `Row` offers the reads of
// `CachedMessageRow`: the cache's own row is read through this template directly, so that its
// reads are not calls.
template <class Row>
expected<void, ColumnError> read_cache_row_into(const Row& row, const ConversationKey& conversation,
                                                ChatMessage& message) {
    using Column = CachedMessageColumn;
    std::optional<std::int64_t> number;
    if (auto read = row.integer(Column::ContentType, number); !read) {
        return read;
    }
    if (!number || *number < 0 || *number > 65535) {
        return unexpected(ColumnError{Column::ContentType, "content type out of range"});
    }
    message.content_type = static_cast<std::uint16_t>(*number);
    message.conversation = conversation;
    // One buffer for the texts in turn; each moves on into its field.
    std::optional<std::string> text;
    const auto take_text = [&text](std::string& field) {
        if (text) {
            field = std::move(*text);
        }
    };
    if (auto read = row.text(Column::Id, text); !read) {
        return read;
    }
    take_text(message.id);
    if (auto read = row.integer(Column::Seq, number); !read) {
        return read;
    }
    message.seq = number.value_or(0) > 0 ? static_cast<std::uint64_t>(*number) : 0;
    if (auto read = row.text(Column::Sender, text); !read) {
        return read;
    }
    take_text(message.sender);
    std::optional<std::string> body;
    if (auto read = row.protected_text(Column::Body, body); !read) {
        return read;
    }
    set_cached_body(std::move(body), message);
    if (auto read = row.protected_text(Column::Attachment, message.attachment); !read) {
        return read;
    }
    if (auto read = row.protected_text(Column::GroupInvite, message.group_invite); !read) {
        return read;
    }
    if (auto read = row.protected_text(Column::Detail, text); !read) {
        return read;
    }
    set_cached_detail(text, message);
    if (auto read = row.integer(Column::SentAt, message.sent_at); !read) {
        return read;
    }
    if (auto read = row.integer(Column::Edited, number); !read) {
        return read;
    }
    message.edited = number.value_or(0) != 0;
    if (auto read = row.protected_text(Column::BotKeyboard, text); !read) {
        return read;
    }
    set_cached_keyboard(text, message);
    return {};
}

expected<ChatMessage, ColumnError> chat_message_from_cache_row(const CachedMessageRow& row,
                                                               const ConversationKey& conversation);

}  // namespace mirvok::core::payload
