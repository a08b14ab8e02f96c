#include "store/message_repository.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "store/database.hpp"
#include "store/message_rows.hpp"
#include "store/message_search.hpp"
#include "store/statement.hpp"

namespace qv::im::store {

// The seventeen columns of a record, in its order, with the content in clear.
const std::string_view kMessageColumns =
    "m.channel_id, m.channel_type, m.client_msg_no, m.message_id, m.message_seq, m.from_uid, "
    "m.content_type, qv_decode_content(m.content_json), m.timestamp, m.status, m.revoked, "
    "m.revoker, m.edited, qv_decode_content(m.content_edited), m.deleted, m.readed, "
    "m.readed_count";

MessageRecord read_message(const Statement& row) {
    MessageRecord record;
    record.channel_id = row.column_text(0);
    record.channel_type = static_cast<std::uint8_t>(row.column_int(1));
    record.client_msg_no = row.column_text(2);
    record.message_id = row.column_int64(3);
    record.message_seq = static_cast<std::uint32_t>(row.column_int64(4));
    record.from_uid = row.column_text(5);
    record.content_type = row.column_int(6);
    record.content_json = row.column_text(7);
    record.timestamp = row.column_int64(8);
    record.status = row.column_int(9);
    record.revoked = row.column_int64(10) != 0;
    record.revoker = row.column_text(11);
    record.edited = row.column_int64(12) != 0;
    record.content_edited = row.column_text(13);
    record.deleted = row.column_int64(14) != 0;
    record.readed = row.column_int64(15) != 0;
    record.readed_count = row.column_int(16);
    return record;
}

std::optional<std::vector<MessageRecord>> read_all(Statement& statement) {
    std::vector<MessageRecord> rows;
    while (statement.step() == SQLITE_ROW) {
        rows.push_back(read_message(statement));
    }
    if (!statement.done()) {
        return std::nullopt;
    }
    return rows;
}

namespace {

std::string with_columns(std::string_view before, std::string_view after) {
    std::string sql(before);
    sql += kMessageColumns;
    sql += after;
    return sql;
}

// One update by message id (bound as ?1) with the further values bound by `bind`.
template <class Bind>
bool update_by_id(Database& database, std::string_view sql, std::int64_t message_id, Bind bind) {
    auto statement = Statement::prepare(database, sql);
    return statement && statement->bind_int64(1, message_id) && bind(*statement) &&
           statement->run();
}

// Whether the query's one row holds a nonzero first column; nothing when it failed.
std::optional<bool> first_flag(Statement& statement) {
    if (statement.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return statement.column_int64(0) != 0;
}

// The statements of a confirmed message's write, each prepared on first use and reset for every
// further row.
constexpr std::string_view kMessageUpsert = R"sql(
INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, message_seq, from_uid,
                      content_type, content_json, timestamp, status, revoked, revoker, edited,
                      content_edited, deleted, imported)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, qv_encode_content(?8), ?9, ?10, ?11, ?12, ?13,
        qv_encode_content(?14), ?15, ?16)
ON CONFLICT (channel_id, channel_type, client_msg_no) DO UPDATE SET
    message_id = excluded.message_id, message_seq = excluded.message_seq,
    from_uid = excluded.from_uid, content_type = excluded.content_type,
    content_json = excluded.content_json, timestamp = excluded.timestamp,
    status = excluded.status, imported = excluded.imported;)sql";

constexpr std::string_view kPresent = R"sql(
SELECT EXISTS (SELECT 1 FROM messages
                WHERE channel_id = ?1 AND channel_type = ?2 AND message_id = ?3)
    OR EXISTS (SELECT 1 FROM messages
                WHERE channel_id = ?1 AND channel_type = ?2 AND client_msg_no = ?4
                  AND (?5 = 1 OR message_seq > 0))
    OR EXISTS (SELECT 1 FROM history_boundaries
                WHERE channel_id = ?1 AND channel_type = ?2 AND through_seq >= ?6)
    OR EXISTS (SELECT 1 FROM hidden_messages
                WHERE channel_id = ?1 AND channel_type = ?2 AND message_id = ?3);)sql";

constexpr std::string_view kProject = R"sql(
UPDATE messages SET
    content_json = qv_encode_content(?4), content_type = ?5, revoked = max(revoked, ?6),
    timestamp = CASE WHEN ?7 > 0 THEN ?7 ELSE timestamp END, edited = max(edited, ?8),
    content_edited = CASE WHEN ?8 = 1 THEN qv_encode_content(?9) ELSE content_edited END
 WHERE channel_id = ?1 AND channel_type = ?2 AND message_id = ?3 AND deleted = 0
   AND NOT EXISTS (SELECT 1 FROM hidden_messages
                    WHERE channel_id = ?1 AND channel_type = ?2 AND message_id = ?3)
   AND NOT EXISTS (SELECT 1 FROM history_boundaries
                    WHERE channel_id = ?1 AND channel_type = ?2 AND through_seq >= ?10);)sql";

constexpr std::string_view kReadState =
    "UPDATE messages SET readed = ?2, readed_count = ?3 WHERE message_id = ?1;";

}  // namespace

Statement* MessageRepository::Writer::use(std::optional<Statement>& slot, std::string_view sql) {
    if (slot) {
        slot->reset();
    } else {
        slot = Statement::prepare(database_, sql);
    }
    return slot ? &*slot : nullptr;
}

bool MessageRepository::Writer::upsert(const MessageRecord& record, bool imported) {
    Statement* statement = use(upsert_, kMessageUpsert);
    return statement && statement->bind_text(1, record.channel_id) &&
           statement->bind_int(2, record.channel_type) &&
           statement->bind_text(3, record.client_msg_no) &&
           statement->bind_int64(4, record.message_id) &&
           statement->bind_int64(5, record.message_seq) &&
           statement->bind_text(6, record.from_uid) &&
           statement->bind_int(7, record.content_type) &&
           statement->bind_text(8, record.content_json) &&
           statement->bind_int64(9, record.timestamp) && statement->bind_int(10, record.status) &&
           statement->bind_int(11, record.revoked ? 1 : 0) &&
           statement->bind_text(12, record.revoker) &&
           statement->bind_int(13, record.edited ? 1 : 0) &&
           statement->bind_text(14, record.content_edited) &&
           statement->bind_int(15, record.deleted ? 1 : 0) &&
           statement->bind_int(16, imported ? 1 : 0) && statement->run();
}

bool MessageRepository::Writer::insert_if_new(const MessageRecord& record, bool imported) {
    Statement* lookup = use(present_, kPresent);
    if (!lookup || !lookup->bind_text(1, record.channel_id) ||
        !lookup->bind_int(2, record.channel_type) || !lookup->bind_int64(3, record.message_id) ||
        !lookup->bind_text(4, record.client_msg_no) || !lookup->bind_int(5, imported ? 1 : 0) ||
        !lookup->bind_int64(6, record.message_seq)) {
        return false;
    }
    const auto present = first_flag(*lookup);
    if (!present) {
        return false;
    }
    if (*present) {
        return true;
    }
    if (!upsert(record, imported)) {
        return false;
    }
    if (record.readed || record.readed_count != 0) {
        return set_read_state(record.message_id, record.readed, record.readed_count);
    }
    return true;
}

bool MessageRepository::Writer::project(const MessageRecord& record) {
    if (!insert_if_new(record, true)) {
        return false;
    }
    Statement* statement = use(project_, kProject);
    return statement && statement->bind_text(1, record.channel_id) &&
           statement->bind_int(2, record.channel_type) &&
           statement->bind_int64(3, record.message_id) &&
           statement->bind_text(4, record.content_json) &&
           statement->bind_int(5, record.content_type) &&
           statement->bind_int(6, record.revoked ? 1 : 0) &&
           statement->bind_int64(7, record.timestamp) &&
           statement->bind_int(8, record.edited ? 1 : 0) &&
           statement->bind_text(9, record.content_edited) &&
           statement->bind_int64(10, record.message_seq) && statement->run();
}

bool MessageRepository::Writer::set_read_state(std::int64_t message_id, bool readed,
                                               std::int32_t readed_count) {
    Statement* statement = use(read_state_, kReadState);
    return statement && statement->bind_int64(1, message_id) &&
           statement->bind_int(2, readed ? 1 : 0) && statement->bind_int(3, readed_count) &&
           statement->run();
}

bool MessageRepository::upsert(const MessageRecord& record, bool imported) {
    return Writer(database_).upsert(record, imported);
}

bool MessageRepository::insert_if_new(const MessageRecord& record, bool imported) {
    return Writer(database_).insert_if_new(record, imported);
}

bool MessageRepository::project(const MessageRecord& record) {
    return Writer(database_).project(record);
}

bool MessageRepository::exists(const MessageRecord& record) const {
    auto statement = Statement::prepare(database_, R"sql(
SELECT 1 FROM messages
 WHERE channel_id = ?1 AND channel_type = ?2
   AND (client_msg_no = ?3 OR (imported = 1 AND message_id = ?4))
 LIMIT 1;)sql");
    return statement && statement->bind_text(1, record.channel_id) &&
           statement->bind_int(2, record.channel_type) &&
           statement->bind_text(3, record.client_msg_no) &&
           statement->bind_int64(4, record.message_id) && statement->step() == SQLITE_ROW;
}

bool MessageRepository::is_suppressed(const MessageRecord& record) const {
    if (record.message_seq == 0 && record.message_id < 1) {
        return false;
    }
    auto statement = Statement::prepare(database_, R"sql(
SELECT EXISTS (SELECT 1 FROM history_boundaries
                WHERE channel_id = ?1 AND channel_type = ?2 AND ?3 BETWEEN 1 AND through_seq)
    OR EXISTS (SELECT 1 FROM hidden_messages
                WHERE channel_id = ?1 AND channel_type = ?2 AND message_id = ?4);)sql");
    if (!statement || !statement->bind_text(1, record.channel_id) ||
        !statement->bind_int(2, record.channel_type) ||
        !statement->bind_int64(3, record.message_seq) ||
        !statement->bind_int64(4, record.message_id)) {
        return false;
    }
    return first_flag(*statement).value_or(false);
}

bool MessageRepository::advance_history_boundary(ChannelKey channel, std::uint32_t through_seq) {
    if (through_seq == 0) {
        return true;
    }
    // Replacing the row inserts it anew, which is what lets the schema clear the range.
    auto statement = Statement::prepare(database_, R"sql(
INSERT OR REPLACE INTO history_boundaries (channel_id, channel_type, through_seq)
SELECT ?1, ?2, ?3
 WHERE NOT EXISTS (SELECT 1 FROM history_boundaries
                    WHERE channel_id = ?1 AND channel_type = ?2 AND through_seq >= ?3);)sql");
    return statement && bind_channel(*statement, channel) &&
           statement->bind_int64(3, through_seq) && statement->run();
}

bool MessageRepository::hide(ChannelKey channel, std::int64_t message_id) {
    auto statement = Statement::prepare(
        database_,
        "INSERT OR IGNORE INTO hidden_messages (channel_id, channel_type, message_id) "
        "VALUES (?1, ?2, ?3);");
    return statement && bind_channel(*statement, channel) && statement->bind_int64(3, message_id) &&
           statement->run();
}

std::optional<MessageRecord> MessageRepository::find(ChannelKey channel,
                                                     std::string_view client_msg_no) const {
    auto statement = Statement::prepare(
        database_, with_columns("SELECT ",
                                " FROM messages m WHERE m.channel_id = ?1 AND "
                                "m.channel_type = ?2 AND m.client_msg_no = ?3;"));
    if (!statement || !bind_channel(*statement, channel) ||
        !statement->bind_text(3, client_msg_no) || statement->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return read_message(*statement);
}

bool MessageRepository::mark_deleted(std::int64_t message_id) {
    return update_by_id(database_, "UPDATE messages SET deleted = 1 WHERE message_id = ?1;",
                        message_id, [](Statement&) { return true; });
}

bool MessageRepository::mark_edited(std::int64_t message_id, std::string_view content_edited) {
    return update_by_id(database_,
                        "UPDATE messages SET edited = 1, content_edited = qv_encode_content(?2) "
                        "WHERE message_id = ?1;",
                        message_id, [&](Statement& s) { return s.bind_text(2, content_edited); });
}

bool MessageRepository::mark_revoked(std::int64_t message_id, std::string_view revoker) {
    return update_by_id(database_,
                        "UPDATE messages SET revoked = 1, revoker = ?2 WHERE message_id = ?1;",
                        message_id, [&](Statement& s) { return s.bind_text(2, revoker); });
}

bool MessageRepository::set_read_state(std::int64_t message_id, bool readed,
                                       std::int32_t readed_count) {
    return Writer(database_).set_read_state(message_id, readed, readed_count);
}

std::int64_t MessageRepository::count(ChannelKey channel) const {
    auto statement = Statement::prepare(
        database_, "SELECT count(*) FROM messages WHERE channel_id = ?1 AND channel_type = ?2;");
    if (!statement || !bind_channel(*statement, channel)) {
        return -1;
    }
    return statement->step() == SQLITE_ROW ? statement->column_int64(0) : -1;
}

std::optional<std::vector<MessageRecord>> MessageRepository::page(ChannelKey channel,
                                                                  std::uint32_t before_seq,
                                                                  std::int32_t limit,
                                                                  bool visible_only) const {
    // One text per variant, so that the bound on message_seq stays a range of the channel's
    // sequence index.
    static const std::string kAll = with_columns("SELECT ", R"sql( FROM messages m
 WHERE m.channel_id = ?1 AND m.channel_type = ?2 AND m.message_seq < ?3
 ORDER BY m.message_seq DESC, m.message_id DESC, m.client_msg_no DESC LIMIT ?4;)sql");
    static const std::string kVisible = with_columns("SELECT ", R"sql( FROM messages m
 WHERE m.channel_id = ?1 AND m.channel_type = ?2 AND m.message_seq < ?3
   AND m.deleted = 0 AND m.message_id > 0 AND m.message_seq > 0
 ORDER BY m.message_seq DESC, m.message_id DESC, m.client_msg_no DESC LIMIT ?4;)sql");
    // The same rows in the index's order alone: SQLite then needs no sorter for the tie-breaks.
    static const std::string kAllUntied = with_columns("SELECT ", R"sql( FROM messages m
 WHERE m.channel_id = ?1 AND m.channel_type = ?2 AND m.message_seq < ?3
 ORDER BY m.message_seq DESC LIMIT ?4;)sql");
    static const std::string kVisibleUntied = with_columns("SELECT ", R"sql( FROM messages m
 WHERE m.channel_id = ?1 AND m.channel_type = ?2 AND m.message_seq < ?3
   AND m.deleted = 0 AND m.message_id > 0 AND m.message_seq > 0
 ORDER BY m.message_seq DESC LIMIT ?4;)sql");
    const std::int64_t below =
        before_seq == 0 ? std::numeric_limits<std::int64_t>::max() : std::int64_t{before_seq};
    const std::int64_t rows = limit > 0 ? limit : 20;
    const auto read = [&](const std::string& sql,
                          std::int64_t count) -> std::optional<std::vector<MessageRecord>> {
        auto statement = Statement::prepare(database_, sql);
        if (!statement || !bind_channel(*statement, channel) || !statement->bind_int64(3, below) ||
            !statement->bind_int64(4, count)) {
            return std::nullopt;
        }
        return read_all(*statement);
    };
    // One row more than the page: when no two of them share a sequence, the tie-breaks cannot
    // reorder them or move the cut, so the first rows are the page. Otherwise, and when that
    // read fails, the sorted query answers alone.
    if (auto untied = read(visible_only ? kVisibleUntied : kAllUntied, rows + 1)) {
        const auto tie = std::ranges::adjacent_find(*untied, {}, &MessageRecord::message_seq);
        if (tie == untied->end()) {
            if (std::cmp_greater(untied->size(), rows)) {
                untied->pop_back();
            }
            return untied;
        }
    }
    return read(visible_only ? kVisible : kAll, rows);
}

std::optional<std::vector<MessageRecord>> MessageRepository::search(
    std::optional<ChannelKey> channel, std::string_view query, std::int32_t limit,
    std::int32_t offset) const {
    return search_messages(database_, channel, query, limit, offset);
}

}  // namespace qv::im::store
