/*
 * Stores reactions per message, user and emoji, and merges changes that carry a server sequence
 * number with ones that carry 0. A synced batch first drops the user's replaced emojis, then
 * upserts each record and lastly raises the channel's cursor, all in one savepoint. Sequence
 * comparisons in the SQL keep late or repeated records from undoing newer ones. Reads go through
 * read_rows, which also tells whether the query completed; some callers pass that on and others
 * return just the rows.
 */
#include "store/reaction_repository.hpp"

#include <algorithm>
#include <functional>

#include "store/database.hpp"
#include "store/savepoint.hpp"
#include "store/statement.hpp"

namespace qv::im::store {
namespace {

// read_reaction reads these columns by position, so the order here and there must change together.
constexpr std::string_view kReactionColumns =
    "message_id, channel_id, channel_type, uid, emoji, timestamp, deleted, server_seq";

ReactionRecord read_reaction(const Statement& row) {
    return ReactionRecord{
        row.column_int64(0),      row.column_text(1), static_cast<std::uint8_t>(row.column_int(2)),
        row.column_text(3),       row.column_text(4), row.column_int64(5),
        row.column_int64(6) != 0, row.column_int64(7)};
}

template <class Row>
struct Rows {
    std::vector<Row> rows;
    // Tells a message without rows from a failed query; after a failure, rows may hold those read
    // before it.
    bool completed = false;
};

// The rows of one message (bound as ?1) read with `read` until the statement ends or fails.
template <class Row, class Read>
Rows<Row> read_rows(const Database& database, std::string_view sql, std::int64_t message_id,
                    Read read) {
    Rows<Row> result;
    auto statement = Statement::prepare(database, sql);
    if (!statement || !statement->bind_int64(1, message_id)) {
        return result;
    }
    while (statement->step() == SQLITE_ROW) {
        result.rows.push_back(read(*statement));
    }
    result.completed = statement->done();
    return result;
}

// Built once: a page's extras read them once per message.
std::string select_reactions(std::string_view condition) {
    // The condition goes last, so it can bring its own ORDER BY and the closing semicolon.
    std::string sql = "SELECT ";
    sql += kReactionColumns;
    sql += " FROM reactions WHERE message_id = ?1 AND ";
    sql += condition;
    return sql;
}
const std::string kActiveReactions = select_reactions("deleted = 0 ORDER BY timestamp, uid;");
// Rows marked deleted are included, unlike in the active list, so a synced removal stays visible
// to the caller.
const std::string kSyncedReactions = select_reactions("server_seq > 0 ORDER BY server_seq;");
// The same rows in the index's order, which needs no sorter.
const std::string kSyncedReactionsUnsorted = select_reactions("server_seq > 0;");

// Removes the user's other emojis on the message that are not newer than the synced record.
bool drop_replaced(Database& database, const ReactionRecord& record) {
    // Suppose the user has one emoji at 5 and another at 9, and a third arrives at 7. The one at 5
    // is deleted and the one at 9 stays, and upsert then refuses the record because 9 is above 7.
    // Rows at 0 are also dropped.
    auto statement = Statement::prepare(database, R"sql(
DELETE FROM reactions
 WHERE message_id = ?1 AND uid = ?2 AND emoji <> ?3 AND server_seq <= ?4;)sql");
    return statement && statement->bind_int64(1, record.message_id) &&
           statement->bind_text(2, record.uid) && statement->bind_text(3, record.emoji) &&
           statement->bind_int64(4, record.server_seq) && statement->run();
}

// max keeps the cursor from moving back when an older batch arrives late: 120 stored and 90 given
// leaves 120.
bool raise_cursor(Database& database, const ReactionCursor& cursor) {
    auto statement = Statement::prepare(database, R"sql(
INSERT INTO reaction_sync_cursors (channel_id, channel_type, server_seq) VALUES (?1, ?2, ?3)
ON CONFLICT (channel_id, channel_type)
DO UPDATE SET server_seq = max(server_seq, excluded.server_seq);)sql");
    return statement && bind_channel(*statement, {cursor.channel_id, cursor.channel_type}) &&
           statement->bind_int64(3, cursor.server_seq) && statement->run();
}

}  // namespace

// A record with server_seq 0 passes both guards and overwrites timestamp and deleted, but max
// keeps the stored number: 0 written over a row at 5 leaves it at 5. An equal number is applied
// again, so repeating a record does no harm. A record held back by a guard still returns true, as
// the statement completed.
bool ReactionRepository::upsert(const ReactionRecord& record) {
    // The SELECT's WHERE is the guard on newer reactions of the user; the update's WHERE keeps a
    // row from going back to an older server state.
    auto statement = Statement::prepare(database_, R"sql(
INSERT INTO reactions (message_id, channel_id, channel_type, uid, emoji, timestamp, deleted,
                       server_seq)
SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8
 WHERE ?8 = 0 OR NOT EXISTS (SELECT 1 FROM reactions
                              WHERE message_id = ?1 AND uid = ?4 AND server_seq > ?8)
ON CONFLICT (message_id, uid, emoji) DO UPDATE SET
    channel_id = excluded.channel_id, channel_type = excluded.channel_type,
    timestamp = excluded.timestamp, deleted = excluded.deleted,
    server_seq = max(reactions.server_seq, excluded.server_seq)
 WHERE excluded.server_seq = 0 OR excluded.server_seq >= reactions.server_seq;)sql");
    return statement && statement->bind_int64(1, record.message_id) &&
           statement->bind_text(2, record.channel_id) &&
           statement->bind_int(3, record.channel_type) && statement->bind_text(4, record.uid) &&
           statement->bind_text(5, record.emoji) && statement->bind_int64(6, record.timestamp) &&
           statement->bind_int(7, record.deleted ? 1 : 0) &&
           statement->bind_int64(8, record.server_seq) && statement->run();
}

bool ReactionRepository::merge_batch(std::span<const ReactionRecord> records,
                                     std::optional<ReactionCursor> cursor) {
    if (records.empty() && !cursor) {
        return true;
    }
    // A savepoint can also be opened inside a transaction the caller already holds, where a second
    // BEGIN would fail.
    Savepoint batch(database_, "reaction_batch");
    if (!batch.active()) {
        return false;
    }
    for (const ReactionRecord& record : records) {
        // Only a record with a server number replaces the user's other emojis; one with 0 is added
        // beside them. Dropping comes before the upsert, and the record's own emoji is spared so
        // that the upsert can compare with its stored number.
        if (record.server_seq > 0 && !drop_replaced(database_, record)) {
            return false;
        }
        if (!upsert(record)) {
            return false;
        }
    }
    // The cursor moves in the same savepoint as the records, so it cannot be kept without them;
    // otherwise a later sync could start past reactions that were not stored.
    if (cursor && !raise_cursor(database_, *cursor)) {
        return false;
    }
    return batch.release();
}

// Keeps the row and its server_seq, so a synced record with the same or a higher number can still
// set it active again. Succeeds when no row matches.
bool ReactionRepository::mark_removed(std::int64_t message_id, std::string_view uid,
                                      std::string_view emoji) {
    auto statement = Statement::prepare(
        database_,
        "UPDATE reactions SET deleted = 1 WHERE message_id = ?1 AND uid = ?2 AND emoji = ?3;");
    return statement && statement->bind_int64(1, message_id) && statement->bind_text(2, uid) &&
           statement->bind_text(3, emoji) && statement->run();
}

// Whether the query completed is dropped here: on failure the caller gets the rows read so far,
// possibly none.
std::vector<ReactionRecord> ReactionRepository::list_active(std::int64_t message_id) const {
    return read_rows<ReactionRecord>(database_, kActiveReactions, message_id, read_reaction).rows;
}

std::optional<std::vector<ReactionRecord>> ReactionRepository::list_synced(
    std::int64_t message_id) const {
    // A page's extras ask once per message and most messages hold none or one synced reaction:
    // rows that already come in strictly rising server_seq are in the one order the sorted
    // query can give, so only other rows pay for SQLite's sorter.
    auto unsorted =
        read_rows<ReactionRecord>(database_, kSyncedReactionsUnsorted, message_id, read_reaction);
    if (!unsorted.completed) {
        return std::nullopt;
    }
    // Looks for a neighbouring pair whose left number is not below the right one. 3, 7, 9 has none
    // and is returned as it is; 9, 3 or 7, 7 goes to the sorted query. No rows or a single row
    // also pass.
    if (std::ranges::adjacent_find(unsorted.rows, std::ranges::greater_equal{},
                                   &ReactionRecord::server_seq) == unsorted.rows.end()) {
        return std::move(unsorted.rows);
    }
    auto synced = read_rows<ReactionRecord>(database_, kSyncedReactions, message_id, read_reaction);
    if (!synced.completed) {
        return std::nullopt;
    }
    return std::move(synced.rows);
}

// The conflict key of upsert allows one row per user and emoji on a message, so each count is a
// number of users. Equal counts are ordered by emoji, which keeps the result stable.
std::vector<std::pair<std::string, std::int32_t>> ReactionRepository::summary(
    std::int64_t message_id) const {
    return read_rows<std::pair<std::string, std::int32_t>>(
               database_,
               "SELECT emoji, count(*) FROM reactions WHERE message_id = ?1 AND deleted = 0 "
               "GROUP BY emoji ORDER BY count(*) DESC, emoji;",
               message_id,
               [](const Statement& row) {
                   return std::pair{row.column_text(0), row.column_int(1)};
               })
        .rows;
}

// Nothing means the read failed, while 0 means no cursor is stored for the channel; a caller must
// not take the first for the second.
std::optional<std::int64_t> ReactionRepository::sync_cursor(ChannelKey channel) const {
    auto statement = Statement::prepare(database_,
                                        "SELECT server_seq FROM reaction_sync_cursors WHERE "
                                        "channel_id = ?1 AND channel_type = ?2;");
    if (!statement || !bind_channel(*statement, channel)) {
        return std::nullopt;
    }
    if (statement->step() == SQLITE_ROW) {
        return statement->column_int64(0);
    }
    // Neither a row nor a clean end is an error, and must not be reported as a cursor of 0.
    if (!statement->done()) {
        return std::nullopt;
    }
    return std::int64_t{0};
}

}  // namespace qv::im::store
