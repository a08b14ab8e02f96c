/*
 * Reads and writes the summary and unread columns of `conversations`, with no state beyond the
 * borrowed connection. `find` and `list` share one SELECT, whose join picks the text shown for the
 * last message, and one row reader. The unread count is set outright by `upsert` and
 * `clear_unread`, but derived from stored marks and messages by `recompute_unread`. That last one
 * only updates, so the row must already exist, through `ensure` or an earlier `upsert`.
 */
#include "store/conversation_repository.hpp"

#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store {
namespace {

// ?1 is the recall placeholder.
constexpr std::string_view kSelect = R"sql(
SELECT c.channel_id, c.channel_type, c.unread, c.last_client_msg_no, c.last_message_seq,
       c.last_timestamp,
       CASE WHEN m.deleted = 1 THEN ''
            WHEN m.revoked = 1 THEN ?1
            WHEN m.edited = 1 THEN qv_decode_content(m.content_edited)
            ELSE qv_decode_content(c.last_content_json) END,
       max(c.unread_last_seq, c.unread_read_to)
  FROM conversations c
  LEFT JOIN messages m
    ON m.channel_id = c.channel_id AND m.channel_type = c.channel_type
   AND m.client_msg_no = c.last_client_msg_no)sql";

// Column numbers follow the select list of `kSelect`, so the two change together. Column 6 is
// already the text to show: without a matching message row the join yields NULL flags, no CASE
// test holds, and the stored last content is decoded. A message both deleted and revoked shows as
// nothing, because deleted is tested first.
ConversationRecord read_conversation(const Statement& row) {
    ConversationRecord record;
    record.channel_id = row.column_text(0);
    record.channel_type = static_cast<std::uint8_t>(row.column_int(1));
    record.unread = clamp_unread(row.column_int64(2));
    record.last_client_msg_no = row.column_text(3);
    record.last_message_seq = static_cast<std::uint32_t>(row.column_int64(4));
    record.last_timestamp = row.column_int64(5);
    record.last_content_json = row.column_text(6);
    record.unread_floor = static_cast<std::uint32_t>(row.column_int64(7));
    return record;
}

}  // namespace

std::optional<ConversationRecord> ConversationRepository::find(ChannelKey channel) const {
    std::string sql(kSelect);
    // The key starts at ?2 because the select list already takes ?1 for the placeholder;
    // `bind_channel` fills ?1 and ?2 and so does not fit here.
    sql += " WHERE c.channel_id = ?2 AND c.channel_type = ?3;";
    auto statement = Statement::prepare(database_, sql);
    if (!statement || !statement->bind_text(1, kRecallPlaceholder) ||
        !statement->bind_text(2, channel.id) || !statement->bind_int(3, channel.type) ||
        statement->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return read_conversation(*statement);
}

std::vector<ConversationRecord> ConversationRepository::list(std::int32_t limit) const {
    std::string sql(kSelect);
    sql += limit > 0 ? " ORDER BY c.last_timestamp DESC LIMIT ?2;"
                     : " ORDER BY c.last_timestamp DESC;";
    std::vector<ConversationRecord> rows;
    auto statement = Statement::prepare(database_, sql);
    // The unlimited text has no ?2, and SQLite refuses to bind a parameter the statement lacks, so
    // the limit is bound only when it is above 0.
    if (!statement || !statement->bind_text(1, kRecallPlaceholder) ||
        (limit > 0 && !statement->bind_int(2, limit))) {
        return rows;
    }
    while (statement->step() == SQLITE_ROW) {
        rows.push_back(read_conversation(*statement));
    }
    return rows;
}

// In the conflict branch `excluded` is the row as VALUES built it, so its content has already been
// through `qv_encode_content` and must not be encoded a second time.
bool ConversationRepository::upsert(const ConversationRecord& record) {
    auto statement = Statement::prepare(database_, R"sql(
INSERT INTO conversations (channel_id, channel_type, unread, last_client_msg_no, last_message_seq,
                           last_timestamp, last_content_json)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, qv_encode_content(?7))
ON CONFLICT (channel_id, channel_type) DO UPDATE SET
    unread = excluded.unread, last_client_msg_no = excluded.last_client_msg_no,
    last_message_seq = excluded.last_message_seq, last_timestamp = excluded.last_timestamp,
    last_content_json = excluded.last_content_json;)sql");
    return statement && statement->bind_text(1, record.channel_id) &&
           statement->bind_int(2, record.channel_type) &&
           statement->bind_int(3, clamp_unread(record.unread)) &&
           statement->bind_text(4, record.last_client_msg_no) &&
           statement->bind_int64(5, record.last_message_seq) &&
           statement->bind_int64(6, record.last_timestamp) &&
           statement->bind_text(7, record.last_content_json) && statement->run();
}

// The marks stay as they are, so this zero lasts only until the next accepted `recompute_unread`:
// with marks 12 and 9 stored, applying 12 and 9 again brings back a gap of 3.
bool ConversationRepository::clear_unread(ChannelKey channel) {
    auto statement = Statement::prepare(
        database_,
        "UPDATE conversations SET unread = ?3 WHERE channel_id = ?1 AND channel_type = ?2;");
    return statement && bind_channel(*statement, channel) && statement->bind_int(3, 0) &&
           statement->run();
}

// `sum` over an empty table is NULL, which `coalesce` turns into 0. Clamped terms cannot add up to
// a negative total, so -1 is free to mean failure: counts of -5 and 3 give 3.
std::int64_t ConversationRepository::unread_total() const {
    // Each term is clamped first, so the 64-bit sum cannot overflow.
    auto statement = Statement::prepare(
        database_, "SELECT coalesce(sum(min(max(unread, 0), 2147483647)), 0) FROM conversations;");
    if (!statement || statement->step() != SQLITE_ROW) {
        return -1;
    }
    return statement->column_int64(0);
}

bool ConversationRepository::ensure(ChannelKey channel) {
    auto statement = Statement::prepare(database_,
                                        "INSERT INTO conversations (channel_id, channel_type) "
                                        "VALUES (?1, ?2) ON CONFLICT DO NOTHING;");
    return statement && bind_channel(*statement, channel) && statement->run();
}

// With stored marks last 10 and read 7, a snapshot of 12 and 9 gives a gap of 3; stored messages
// 13 and 14 from others add 2, so unread becomes 5. A snapshot of 9 and 11 is newer in one mark
// and also applies: the marks become 10 and 11, the gap is held at 0, and counting starts above
// 11. Rows sharing a sequence number count once.
bool ConversationRepository::recompute_unread(ChannelKey channel, std::uint32_t last_seq,
                                              std::uint32_t read_to, std::string_view self_uid) {
    // Every right-hand side reads the row's old marks.
    auto statement = Statement::prepare(database_, R"sql(
UPDATE conversations SET
    unread = min(2147483647,
                 max(0, max(unread_last_seq, ?3) - max(unread_read_to, ?4)) +
                 (SELECT count(DISTINCT m.message_seq) FROM messages m
                   WHERE m.channel_id = ?1 AND m.channel_type = ?2 AND m.deleted = 0
                     AND m.from_uid <> ?5
                     AND m.message_seq > max(conversations.unread_last_seq,
                                             conversations.unread_read_to, ?3, ?4)
                     AND NOT EXISTS (SELECT 1 FROM history_boundaries b
                                      WHERE b.channel_id = ?1 AND b.channel_type = ?2
                                        AND b.through_seq >= m.message_seq)
                     AND NOT EXISTS (SELECT 1 FROM hidden_messages h
                                      WHERE h.channel_id = ?1 AND h.channel_type = ?2
                                        AND h.message_id = m.message_id))),
    unread_last_seq = max(unread_last_seq, ?3),
    unread_read_to = max(unread_read_to, ?4)
 WHERE channel_id = ?1 AND channel_type = ?2
   AND (?3 >= unread_last_seq OR ?4 >= unread_read_to);)sql");
    // A snapshot behind in both marks matches no row and still reports true, as does an unknown
    // channel. Equal marks do match, so repeating a snapshot recounts after messages were stored,
    // deleted or hidden.
    return statement && bind_channel(*statement, channel) && statement->bind_int64(3, last_seq) &&
           statement->bind_int64(4, read_to) && statement->bind_text(5, self_uid) &&
           statement->run();
}

std::optional<UnreadMarks> ConversationRepository::unread_marks(ChannelKey channel) const {
    auto statement = Statement::prepare(database_,
                                        "SELECT unread_last_seq, unread_read_to, unread "
                                        "FROM conversations WHERE channel_id = ?1 AND "
                                        "channel_type = ?2;");
    if (!statement || !bind_channel(*statement, channel) || statement->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    // The count is handed out as stored, without the clamp that `read_conversation` applies.
    return UnreadMarks{static_cast<std::uint32_t>(statement->column_int64(0)),
                       static_cast<std::uint32_t>(statement->column_int64(1)),
                       statement->column_int64(2)};
}

}  // namespace qv::im::store
