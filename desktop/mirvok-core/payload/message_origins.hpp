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

// A cached row's columns as read, before the field rules make a message of them.
struct CachedMessageColumns {
    std::optional<std::string> id;
    std::optional<std::int64_t> seq;
    std::optional<std::string> sender;
    std::optional<std::string> body;
    std::optional<std::string> attachment;
    std::optional<std::string> invite;
    std::optional<std::int64_t> type;
    std::optional<std::string> detail;
    std::optional<std::int64_t> sent_at;
    std::optional<std::int64_t> edited;
    std::optional<std::string> keyboard;
};

// Reads the columns in select order; the first one that fails fails the row, and so does a
// content type outside 0..65535. `Row` offers the reads of `CachedMessageRow`: the cache's own
// row is read through this template directly, so that its reads are not calls.
template <class Row>
expected<void, ColumnError> read_cache_columns(const Row& row, CachedMessageColumns& columns) {
    using Column = CachedMessageColumn;
    std::optional<ColumnError> failure;
    const auto note = [&failure](expected<void, ColumnError> read) {
        if (!read && !failure) {
            failure = std::move(read.error());
        }
    };
    note(row.text(Column::Id, columns.id));
    note(row.integer(Column::Seq, columns.seq));
    note(row.text(Column::Sender, columns.sender));
    note(row.protected_text(Column::Body, columns.body));
    note(row.protected_text(Column::Attachment, columns.attachment));
    note(row.protected_text(Column::GroupInvite, columns.invite));
    note(row.integer(Column::ContentType, columns.type));
    if (!failure && (!columns.type || *columns.type < 0 || *columns.type > 65535)) {
        failure = ColumnError{Column::ContentType, "content type out of range"};
    }
    note(row.protected_text(Column::Detail, columns.detail));
    note(row.integer(Column::SentAt, columns.sent_at));
    note(row.integer(Column::Edited, columns.edited));
    note(row.protected_text(Column::BotKeyboard, columns.keyboard));
    if (failure) {
        return unexpected(std::move(*failure));
    }
    return {};
}

// The field rules over columns that `read_cache_columns` read without a failure.
void fill_from_cache_columns(CachedMessageColumns&& columns, const ConversationKey& conversation,
                             ChatMessage& message);

expected<ChatMessage, ColumnError> chat_message_from_cache_row(const CachedMessageRow& row,
                                                               const ConversationKey& conversation);
// The same into a default-constructed message, which a page builds in place in its list; on
// failure the message is left as it was.
expected<void, ColumnError> read_cache_row_into(const CachedMessageRow& row,
                                                const ConversationKey& conversation,
                                                ChatMessage& message);

}  // namespace mirvok::core::payload
