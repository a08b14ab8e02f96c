/*
 * Stores, loads and pages the messages of a conversation, and keeps the conversation's preview in
 * step with them. Writes seal the text columns and pass through one upsert; reads go from a bound
 * statement through StatementRow and the shared column reader into a ChatMessage. History pages
 * try a cheap order first and fall back to the full one. Clears and local deletes live in tables
 * of their own: the page queries apply both, while load_message applies neither. Only
 * store_messages opens a transaction; a caller of the other writers that needs several steps to
 * succeed or fail together must hold one.
 */
#include "mirvok-core/cache/messages.hpp"

#include <openssl/crypto.h>

#include <limits>

#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/payload/message_origins.hpp"
#include "mirvok/message_detail_json.hpp"

namespace mirvok::core::cache {

// The conversation's clear boundary (one row at most) and whether it has any local delete are
// read once per run, not once per row: a row is hidden by a boundary when its seq is in
// 1..through_seq, and looked up among the deletes only when there are some.
constexpr std::string_view kHistoryPageTailText =
    " FROM message_v1 WHERE server=?1 AND account=?2 AND channel=?3 AND kind=?4 AND seq<=?5"
    " AND (message_v1.seq<=0 OR message_v1.seq>COALESCE((SELECT boundary.through_seq"
    " FROM history_clear_v1 AS boundary WHERE boundary.server=?1 AND boundary.account=?2"
    " AND boundary.channel=?3 AND boundary.kind=?4),0))"
    " AND (NOT EXISTS (SELECT 1 FROM message_delete_v1 AS anydeleted"
    " WHERE anydeleted.server=?1 AND anydeleted.account=?2 AND anydeleted.channel=?3"
    " AND anydeleted.kind=?4)"
    " OR NOT EXISTS (SELECT 1 FROM message_delete_v1 AS deleted"
    " WHERE deleted.server=message_v1.server AND deleted.account=message_v1.account"
    " AND deleted.channel=message_v1.channel AND deleted.kind=message_v1.kind"
    " AND deleted.id=message_v1.id))"
    " ORDER BY seq DESC, CAST(id AS INTEGER) DESC, id DESC LIMIT 30";
const std::string_view kHistoryPageTail = kHistoryPageTailText;

namespace {

constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();

// A clear through seq 50 refuses a message at 50 and admits one at 51, for new and stored ids
// alike. On a known id, ?16 decides: false leaves the stored row untouched, true overwrites it.
// Only sent_at survives an overwrite with NULL; a NULL attachment, detail or keyboard replaces
// what was stored.
constexpr std::string_view kUpsert =
    "INSERT INTO message_v1 (server,account,channel,kind,id,seq,sender,body,attachment,"
    "group_invite,content_type,detail,sent_at,edited,bot_keyboard)"
    " SELECT ?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15"
    " WHERE NOT EXISTS (SELECT 1 FROM history_clear_v1 WHERE server=?1 AND account=?2"
    " AND channel=?3 AND kind=?4 AND through_seq>=?6)"
    " ON CONFLICT(server,account,channel,kind,id) DO UPDATE SET seq=excluded.seq,"
    " sender=excluded.sender, body=excluded.body, attachment=excluded.attachment,"
    " group_invite=excluded.group_invite, content_type=excluded.content_type,"
    " detail=excluded.detail, sent_at=COALESCE(excluded.sent_at, message_v1.sent_at),"
    " edited=excluded.edited, bot_keyboard=excluded.bot_keyboard WHERE ?16";

// The content type is part of the match, so a detail is not carried over to a message that has
// changed its type.
constexpr std::string_view kStoredDetail =
    "SELECT attachment, detail FROM message_v1 WHERE server=?1 AND account=?2 AND channel=?3"
    " AND kind=?4 AND id=?5 AND content_type=?6 AND attachment IS NOT NULL AND detail IS NOT NULL";

const std::string kPageQuery =
    "SELECT " + std::string(kMessageColumns) + std::string(kHistoryPageTailText);

// Cutting the text before ORDER BY leaves the same filters in both page queries, so they cannot
// disagree on which messages are hidden. The ORDER BY in the full text must keep this exact
// spelling.
constexpr std::string_view kHistoryPageRows =
    kHistoryPageTailText.substr(0, kHistoryPageTailText.find(" ORDER BY"));
// Built during start-up by a function defined further down, which needs kHistoryPageRows and
// kPageSize to be compile-time constants.
const std::string kPageBySeqQuery = untied_history_page_query(kMessageColumns);
// Has to equal the LIMIT written into kHistoryPageTailText, or the two ways of reading a page
// would return different lengths.
constexpr std::size_t kPageSize = 30;
// Position of seq in the select list, counted from 0. Column lists given to
// untied_history_page_query must keep seq second, because the tie test reads it there.
constexpr int kSeqColumn = 1;

const std::string kLoadMessage = "SELECT " + std::string(kMessageColumns) +
                                 " FROM message_v1 WHERE server=?1 AND account=?2 AND channel=?3"
                                 " AND kind=?4 AND id=?5";

// Matching the id is not enough: the stored row must also have the same seq, and be marked edited
// or be of one of the two listed content types.
const std::string kStoredEdit =
    kLoadMessage + " AND seq=?6 AND (edited=1 OR content_type IN (0,1006))";

constexpr std::string_view kPreviewId =
    "SELECT preview_message_id FROM conversation_v1 WHERE server=?1 AND account=?2"
    " AND channel=?3 AND kind=?4";

// The cast orders numeric ids by value: at equal seq, "10" comes before "9", which plain text
// order would reverse. The id itself settles what is left, such as "07" and "7". No row comes back
// when the conversation is unknown or has no messages.
constexpr std::string_view kNewestWithPreview =
    "SELECT m.id, m.body, c.preview FROM conversation_v1 AS c JOIN message_v1 AS m"
    " ON m.server=c.server AND m.account=c.account AND m.channel=c.channel AND m.kind=c.kind"
    " WHERE c.server=?1 AND c.account=?2 AND c.channel=?3 AND c.kind=?4"
    " ORDER BY m.seq DESC, CAST(m.id AS INTEGER) DESC, m.id DESC LIMIT 1";

// The page tail brings ?1 to ?5 with it, so ?5 has to be bound to an upper seq although the UPDATE
// itself does not mention it. With no visible message left, the activity time becomes NULL, the
// preview becomes ?6 and the id becomes '', which current_preview_message_id reads as a recorded
// "none", unlike NULL. Unread is set to 0 only in that case, and only when ?7 is true.
const std::string kRefreshPreview =
    "WITH latest AS (SELECT id, body, sent_at" + std::string(kHistoryPageTailText) +
    ") UPDATE conversation_v1 SET"
    " last_activity_at=(SELECT sent_at FROM latest LIMIT 1),"
    " preview_message_id=COALESCE((SELECT id FROM latest LIMIT 1), ''),"
    " preview=COALESCE((SELECT body FROM latest LIMIT 1), ?6),"
    " unread=CASE WHEN ?7 AND NOT EXISTS (SELECT 1 FROM latest) THEN 0 ELSE unread END"
    " WHERE server=?1 AND account=?2 AND channel=?3 AND kind=?4";

// The cache's row behind the shared column reader, which reads it as a template so that its reads
// inline. The reader stops at the first read that fails; the row keeps that read's cache error,
// so that the load reports the cache's own text for it.
class StatementRow final {
  public:
    explicit StatementRow(const Row& row) : row_(row) {}

    expected<void, payload::ColumnError> integer(payload::CachedMessageColumn column,
                                                 std::optional<std::int64_t>& out) const {
        // The range check happens in the read into a 16-bit variable; the result is widened into
        // out only after it succeeded.
        if (column == payload::CachedMessageColumn::ContentType) {
            // Read as 16 bits, for the cache's own text of a type out of range or missing.
            std::uint16_t type = 0;
            if (auto read = row_.read(index(column), type); !read) {
                return report(column, std::move(read.error()));
            }
            out = type;
            return {};
        }
        return noted(column, row_.read(index(column), out));
    }
    expected<void, payload::ColumnError> text(payload::CachedMessageColumn column,
                                              std::optional<std::string>& out) const {
        return noted(column, row_.read(index(column), out));
    }
    // The column holds sealed bytes, so it is unsealed here and the shared reader sees plain text
    // as for other columns.
    expected<void, payload::ColumnError> protected_text(payload::CachedMessageColumn column,
                                                        std::optional<std::string>& out) const {
        return noted(column, read_optional_protected_text(row_, index(column), out));
    }

    // Moves the noted error out, so it may be called once per failure. The fallback covers a row
    // that the shared reader rejects on its own, with no failed column read behind it.
    Error take_failure(const payload::ColumnError& fallback) const {
        return failure_ ? std::move(*failure_) : Error::wrapped(fallback.message);
    }

  private:
    // The enum's values serve as column positions, so a query read through this class must select
    // its columns in the enum's order.
    static int index(payload::CachedMessageColumn column) { return static_cast<int>(column); }

    expected<void, payload::ColumnError> noted(payload::CachedMessageColumn column,
                                               expected<void, Error> read) const {
        if (!read) {
            return report(column, std::move(read.error()));
        }
        return {};
    }

    expected<void, payload::ColumnError> report(payload::CachedMessageColumn column,
                                                Error error) const {
        // The text is taken before the error is moved into failure_; the other way round it would
        // be read from a moved-from object.
        payload::ColumnError reported{column, error.text()};
        failure_ = std::move(error);
        return unexpected(std::move(reported));
    }

    // Borrowed, so this object must not outlive the row, nor be used after the statement steps on.
    const Row& row_;
    mutable std::optional<Error> failure_;
};

expected<std::optional<std::vector<std::uint8_t>>, Error> protect_optional(
    const std::optional<std::string>& text) {
    // Only a missing value maps to NULL; text that is present but empty is sealed, and the two
    // stay distinct in the cache.
    if (!text) {
        return std::optional<std::vector<std::uint8_t>>();
    }
    auto sealed = protect_text(*text);
    if (!sealed) {
        return unexpected(std::move(sealed.error()));
    }
    return std::optional<std::vector<std::uint8_t>>(std::move(*sealed));
}

// The stored, already protected detail of an image row when its attachment is byte for byte
// the new one.
expected<std::optional<std::vector<std::uint8_t>>, Error> kept_image_detail(
    Connection& db, const CacheDb& cache, const ChatMessage& message) {
    // The message must have an attachment, as it is dereferenced below without a test;
    // detail_parameter checks this before calling.
    auto statement = prepare_cached(db, kStoredDetail);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    const Value values[] = {cache.server,
                            cache.account,
                            message.conversation.channel_id,
                            message.conversation.kind,
                            message.id,
                            message.content_type};
    if (auto bound = statement->bind(values); !bound) {
        return unexpected(std::move(bound.error()));
    }
    auto stepped = statement->step();
    if (!stepped) {
        return unexpected(std::move(stepped.error()));
    }
    if (!*stepped) {
        return std::optional<std::vector<std::uint8_t>>();
    }
    const Row row = statement->row();
    auto attachment = column_protected_text(row, 0);
    if (!attachment) {
        return unexpected(std::move(attachment.error()));
    }
    const bool same = *attachment == *message.attachment;
    // Wipes the unsealed attachment before its memory is released, on both outcomes of the
    // comparison, hence the result is saved first.
    OPENSSL_cleanse(attachment->data(), attachment->size());
    if (!same) {
        return std::optional<std::vector<std::uint8_t>>();
    }
    // Taken as raw bytes and not unsealed, because it goes back into the same column unchanged.
    auto detail = row.get<std::vector<std::uint8_t>>(1);
    if (!detail) {
        return unexpected(std::move(detail.error()));
    }
    return std::optional<std::vector<std::uint8_t>>(std::move(*detail));
}

// The message's own detail comes first. Otherwise, for types 2 and 3 being replaced with an
// attachment, the stored detail is looked up, since the upsert would overwrite it with NULL. In
// the remaining cases NULL is written.
expected<std::optional<std::vector<std::uint8_t>>, Error> detail_parameter(
    Connection& db, const CacheDb& cache, const ChatMessage& message, bool replace_existing) {
    if (message.detail) {
        return protect_optional(serialize_message_detail_json(*message.detail));
    }
    const bool image = message.content_type == 2 || message.content_type == 3;
    if (replace_existing && message.attachment && image) {
        return kept_image_detail(db, cache, message);
    }
    return std::optional<std::vector<std::uint8_t>>();
}

expected<std::vector<ChatMessage>, Error> read_messages(Statement& statement,
                                                        std::span<const Value> values,
                                                        const ConversationKey& conversation) {
    std::vector<ChatMessage> messages;
    if (auto bound = statement.bind(values); !bound) {
        return unexpected(std::move(bound.error()));
    }
    while (true) {
        auto stepped = statement.step();
        if (!stepped) {
            // The statement is reset on the way out here and below, because one left in mid-run
            // keeps its read on the database open.
            statement.reset();
            return unexpected(std::move(stepped.error()));
        }
        if (!*stepped) {
            break;
        }
        // The message is built inside the vector to spare a move. If reading fails it may be half
        // filled, but the whole vector is then dropped.
        if (auto read =
                read_message_row_into(conversation, statement.row(), messages.emplace_back());
            !read) {
            statement.reset();
            return unexpected(std::move(read.error()));
        }
    }
    statement.reset();
    return messages;
}

// Reads the first column of the first row. A query without rows fails with ErrorKind::no_rows,
// which current_preview_message_id relies on.
template <class T>
expected<T, Error> query_one(Connection& db, std::string_view sql, std::span<const Value> values) {
    auto statement = prepare_cached(db, sql);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    return query_row(*statement, values, [](const Row& row) { return row.get<T>(0); });
}

}  // namespace

// SQLite integers are signed, so a plain cast would turn 2^63 into a negative seq; here it becomes
// 2^63 - 1.
std::int64_t clamp_to_i64(std::uint64_t value) {
    return value > static_cast<std::uint64_t>(kMaxI64) ? kMaxI64 : static_cast<std::int64_t>(value);
}

// Zero asks for the newest page and sets no limit. Otherwise 101 gives 100, and 1 gives 0, which
// still admits stored rows with a seq of 0 or less.
std::int64_t history_page_bound(std::uint64_t before_seq) {
    // "seq < before_seq" as an inclusive bound, which the history index can seek to.
    return before_seq == 0 ? kMaxI64 : clamp_to_i64(before_seq) - 1;
}

expected<void, Error> upsert_message(Connection& db, const CacheDb& cache,
                                     std::span<const ChatMessage> messages, bool replace_existing) {
    auto written = upsert_message_rows(db, cache, messages, replace_existing);
    if (!written) {
        return unexpected(std::move(written.error()));
    }
    return {};
}

// Stops at the first error without undoing the rows already written; that is left to the caller's
// transaction.
expected<std::int64_t, Error> upsert_message_rows(Connection& db, const CacheDb& cache,
                                                  std::span<const ChatMessage> messages,
                                                  bool replace_existing) {
    // Cached: the ingest writes one message per call, and compiling this text dominated it.
    auto statement = prepare_cached(db, kUpsert);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    std::int64_t rows = 0;
    for (const ChatMessage& message : messages) {
        // Messages with no id, no seq, a failed send or an outbox id are passed over silently and
        // not counted, so the result can be smaller than the input. The id is part of the table's
        // key, and a seq is needed to place the row in the history.
        if (message.id.empty() || message.seq == 0 || message.send_failed || message.outbox_id) {
            continue;
        }
        auto body = protect_text(message.text);
        if (!body) {
            return unexpected(std::move(body.error()));
        }
        auto attachment = protect_optional(message.attachment);
        if (!attachment) {
            return unexpected(std::move(attachment.error()));
        }
        auto invite = protect_optional(message.group_invite);
        if (!invite) {
            return unexpected(std::move(invite.error()));
        }
        // Has to run before the upsert of this message, as it may read the stored row that the
        // upsert is about to overwrite.
        auto detail = detail_parameter(db, cache, message, replace_existing);
        if (!detail) {
            return unexpected(std::move(detail.error()));
        }
        std::optional<std::vector<std::uint8_t>> keyboard;
        if (message.bot_keyboard) {
            auto sealed = protect_text(serialize_bot_keyboard_json(*message.bot_keyboard));
            if (!sealed) {
                return unexpected(std::move(sealed.error()));
            }
            keyboard = std::move(*sealed);
        }
        // The order must follow ?1 to ?16 in kUpsert; replace_existing comes last, as the
        // condition of the update.
        const Value values[] = {cache.server,
                                cache.account,
                                message.conversation.channel_id,
                                message.conversation.kind,
                                message.id,
                                clamp_to_i64(message.seq),
                                message.sender,
                                *body,
                                *attachment,
                                *invite,
                                message.content_type,
                                *detail,
                                message.sent_at,
                                message.edited,
                                keyboard,
                                replace_existing};
        auto written = statement->execute(values);
        if (!written) {
            return unexpected(std::move(written.error()));
        }
        // Adds 0 for a message refused by a clear, or already stored when replace_existing is
        // false.
        rows += *written;
    }
    return rows;
}

expected<void, Error> store_messages(CacheDb& cache, std::span<const ChatMessage> messages) {
    auto transaction = Transaction::begin(cache.connection);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    // Returning here without a commit lets the guard roll back, so either the whole batch is
    // stored or none of it.
    if (auto written = upsert_message(cache.connection, cache, messages, true); !written) {
        return written;
    }
    return transaction->commit();
}

expected<void, Error> read_message_row_into(const ConversationKey& conversation, const Row& row,
                                            ChatMessage& message) {
    const StatementRow source(row);
    // Fills the caller's message in place. After a failure its contents are unspecified and should
    // be dropped, as the callers here do.
    if (auto read = payload::read_cache_row_into(source, conversation, message); !read) {
        return unexpected(source.take_failure(read.error()));
    }
    return {};
}

expected<ChatMessage, Error> message_from_row(const ConversationKey& conversation, const Row& row) {
    ChatMessage message;
    if (auto read = read_message_row_into(conversation, row, message); !read) {
        return unexpected(std::move(read.error()));
    }
    return message;
}

expected<std::optional<ChatMessage>, Error> load_message(CacheDb& cache,
                                                         const ConversationKey& conversation,
                                                         std::string_view id) {
    auto statement = prepare_cached(cache.connection, kLoadMessage);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    const Value values[] = {cache.server, cache.account, conversation.channel_id, conversation.kind,
                            id};
    auto messages = read_messages(*statement, values, conversation);
    if (!messages) {
        return unexpected(std::move(messages.error()));
    }
    // The lookup uses the full key, so there is at most one row; an unknown id is an empty result,
    // not an error. Callers that must respect clears and deletes ask is_message_hidden separately.
    if (messages->empty()) {
        return std::optional<ChatMessage>();
    }
    return std::optional<ChatMessage>(std::move(messages->front()));
}

// Asks for 31 rows, one more than a page, so that a tie across the page's end can be seen.
std::string untied_history_page_query(std::string_view columns) {
    return "SELECT " + std::string(columns) + std::string(kHistoryPageRows) +
           " ORDER BY seq DESC LIMIT " + std::to_string(kPageSize + 1);
}

// Ordering by seq alone equals the full order only when no two seqs are the same. It returns false
// on a tie, on a database error and when the callback refuses a row. By then the callback may have
// received some rows, so the caller must discard them and run the full query.
bool read_untied_history_page(Connection& db, const std::string& query,
                              std::span<const Value> values,
                              const std::function<bool(const Row&)>& row) {
    auto statement = prepare_cached(db, query);
    if (!statement || !statement->bind(values)) {
        return false;
    }
    std::optional<std::int64_t> previous;
    for (std::size_t read = 0;; ++read) {
        auto stepped = statement->step();
        if (!stepped) {
            statement->reset();
            return false;
        }
        if (!*stepped) {
            break;
        }
        const Row current = statement->row();
        const auto seq = current.get<std::int64_t>(kSeqColumn);
        // On the first row previous is empty and equals no number. Later, with rows at 72, 71 and
        // 71, the third stops the run, since the ids would have to decide the order.
        if (!seq || *seq == previous) {
            statement->reset();
            return false;
        }
        previous = *seq;
        // The 31st row is only compared, not delivered. Had it the same seq as the 30th, the test
        // above would have failed the page, because either of the two might belong on it.
        if (read == kPageSize) {
            break;
        }
        if (!row(current)) {
            statement->reset();
            return false;
        }
    }
    statement->reset();
    return true;
}

expected<std::vector<ChatMessage>, Error> load_history_page(CacheDb& cache,
                                                            const ConversationKey& conversation,
                                                            std::uint64_t before_seq) {
    const Value values[] = {cache.server, cache.account, conversation.channel_id, conversation.kind,
                            history_page_bound(before_seq)};
    std::vector<ChatMessage> untied;
    untied.reserve(kPageSize);  // built in place: a message is large
    // A row that cannot be read also ends the quick attempt; its error is dropped here, and the
    // full query below reads the page again and reports what fails there.
    if (read_untied_history_page(cache.connection, kPageBySeqQuery, values, [&](const Row& row) {
            return read_message_row_into(conversation, row, untied.emplace_back()).has_value();
        })) {
        return untied;
    }
    auto statement = prepare_cached(cache.connection, kPageQuery);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    // Starts a fresh list, so messages collected before the quick attempt gave up do not appear
    // twice.
    return read_messages(*statement, values, conversation);
}

// Updates incoming messages in place from their stored copies. It has to run before they are
// written with replace_existing, which overwrites the stored versions read here.
expected<void, Error> merge_stored_edits(Connection& db, const CacheDb& cache,
                                         std::span<ChatMessage> messages) {
    for (ChatMessage& message : messages) {
        // Without an id or seq there is no stored row to match, and a message already recalled is
        // left as it is.
        if (message.id.empty() || message.seq == 0 || message.is_recalled()) {
            continue;
        }
        auto statement = prepare_cached(db, kStoredEdit);
        if (!statement) {
            return unexpected(std::move(statement.error()));
        }
        const Value values[] = {cache.server,
                                cache.account,
                                message.conversation.channel_id,
                                message.conversation.kind,
                                message.id,
                                clamp_to_i64(message.seq)};
        auto stored = read_messages(*statement, values, message.conversation);
        if (!stored) {
            return unexpected(std::move(stored.error()));
        }
        // The full key matches one row at most, so the front is the only candidate; with none, the
        // message stays unchanged.
        if (!stored->empty()) {
            message.merge_edit_or_recall(stored->front());
        }
    }
    return {};
}

expected<std::optional<std::string>, Error> current_preview_message_id(
    Connection& db, const CacheDb& cache, const ConversationKey& conversation) {
    const Value key[] = {cache.server, cache.account, conversation.channel_id, conversation.kind};
    auto preview_id = query_one<std::optional<std::string>>(db, kPreviewId, key);
    // An unknown conversation simply has no preview message; other errors are passed on.
    if (!preview_id) {
        if (preview_id.error().kind() == ErrorKind::no_rows) {
            return std::optional<std::string>();
        }
        return unexpected(std::move(preview_id.error()));
    }
    // Three states are told apart: an id is returned as it is, '' means that no message is shown,
    // and NULL means that none was ever recorded, which leads to the comparison below.
    if (*preview_id) {
        if ((*preview_id)->empty()) {
            return std::optional<std::string>();
        }
        return std::move(*preview_id);
    }
    // Without a recorded id, the newest stored message counts when its text is the preview.
    auto statement = prepare_cached(db, kNewestWithPreview);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    auto newest = query_row(*statement, key,
                            [](const Row& row) -> expected<std::optional<std::string>, Error> {
                                auto id = row.get<std::string>(0);
                                if (!id) {
                                    return unexpected(std::move(id.error()));
                                }
                                auto body = column_protected_text(row, 1);
                                if (!body) {
                                    return unexpected(std::move(body.error()));
                                }
                                auto preview = column_protected_text(row, 2);
                                if (!preview) {
                                    return unexpected(std::move(preview.error()));
                                }
                                // The comparison uses the unsealed texts. A difference means that
                                // the preview did not come from this message, so no id is claimed.
                                if (*body != *preview) {
                                    return std::optional<std::string>();
                                }
                                return std::optional<std::string>(std::move(*id));
                            });
    // The join is empty when the conversation has no stored messages, which again means no preview
    // message.
    if (!newest && newest.error().kind() == ErrorKind::no_rows) {
        return std::optional<std::string>();
    }
    return newest;
}

expected<std::int64_t, Error> refresh_conversation_preview(Connection& db, const CacheDb& cache,
                                                           const ConversationKey& conversation,
                                                           bool reset_unread) {
    // The preview column holds sealed text, so even the empty fallback has to be sealed, or later
    // reads of it would fail to unseal.
    auto fallback = protect_text("");
    if (!fallback) {
        return unexpected(std::move(fallback.error()));
    }
    auto statement = prepare_cached(db, kRefreshPreview);
    if (!statement) {
        return unexpected(std::move(statement.error()));
    }
    // kMaxI64 lifts the seq limit, so the newest visible message of the whole conversation is
    // chosen. The result is the number of rows changed, 0 when the conversation is not stored.
    return statement->execute({cache.server, cache.account, conversation.channel_id,
                               conversation.kind, kMaxI64, *fallback, reset_unread});
}

expected<bool, Error> is_cleared_through(CacheDb& cache, const ConversationKey& conversation,
                                         std::uint64_t seq) {
    // Without this test, seq 0 would satisfy through_seq>=0 and count as cleared as soon as the
    // conversation had a boundary.
    if (seq == 0) {
        return false;
    }
    const Value values[] = {cache.server, cache.account, conversation.channel_id, conversation.kind,
                            clamp_to_i64(seq)};
    // EXISTS yields a row in either case, so a missing boundary reads as false and not as a
    // no_rows error.
    return query_one<bool>(cache.connection,
                           "SELECT EXISTS(SELECT 1 FROM history_clear_v1 WHERE server=?1 AND "
                           "account=?2 AND channel=?3 AND kind=?4 AND through_seq>=?5)",
                           values);
}

expected<bool, Error> is_message_deleted(CacheDb& cache, const ConversationKey& conversation,
                                         std::string_view id) {
    const Value values[] = {cache.server, cache.account, conversation.channel_id, conversation.kind,
                            id};
    return query_one<bool>(cache.connection,
                           "SELECT EXISTS(SELECT 1 FROM message_delete_v1 WHERE server=?1 AND "
                           "account=?2 AND channel=?3 AND kind=?4 AND id=?5)",
                           values);
}

expected<bool, Error> is_message_hidden(CacheDb& cache, const ChatMessage& message) {
    auto cleared = is_cleared_through(cache, message.conversation, message.seq);
    // Returns both an error and a plain true at once; the delete lookup runs only when the clear
    // test answered false.
    if (!cleared || *cleared) {
        return cleared;
    }
    return is_message_deleted(cache, message.conversation, message.id);
}

}  // namespace mirvok::core::cache
