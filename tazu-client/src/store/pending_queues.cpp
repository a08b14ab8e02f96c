/*
 * Stages and confirms values in two tables keyed by conversation, and lists what is still waiting.
 * The write functions pick the SQL for put or confirm and bind the same three parameters for both;
 * the listings share read_all. The intended cycle is put, list, send, then confirm with the value
 * that was sent, and the condition in each confirm's DELETE decides whether the entry may go.
 */
#include "store/pending_queues.hpp"

#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store::pending {
namespace {

// Both texts take the channel as ?1 and ?2 and the draft as ?3, so write_draft needs no case of
// its own.
const char* draft_sql(Write write) {
    switch (write) {
        case Write::put:
            return R"sql(
INSERT INTO pending_conversation_drafts (channel_id, channel_type, draft)
VALUES (?1, ?2, qv_encode_content(?3))
ON CONFLICT (channel_id, channel_type) DO UPDATE SET draft = excluded.draft;)sql";
        // The casts make this a comparison of bytes; in SQLite a TEXT value never equals a BLOB,
        // so both sides must be cast.
        case Write::confirm:
            // Sealed drafts differ on every write, so they are compared in clear.
            return R"sql(
DELETE FROM pending_conversation_drafts
 WHERE channel_id = ?1 AND channel_type = ?2
   AND CAST(qv_decode_content(draft) AS BLOB) = CAST(?3 AS BLOB);)sql";
    }
    return "";
}

const char* unread_clear_sql(Write write) {
    switch (write) {
        case Write::put:
            // With 40 staged, a put of 35 leaves 40 and a put of 50 raises it to 50.
            return R"sql(
INSERT INTO pending_unread_clears (channel_id, channel_type, read_through) VALUES (?1, ?2, ?3)
ON CONFLICT (channel_id, channel_type)
DO UPDATE SET read_through = max(read_through, excluded.read_through);)sql";
        case Write::confirm:
            // Confirming 40 removes an entry at 35 or 40 but leaves one at 50, which was staged
            // later.
            return "DELETE FROM pending_unread_clears "
                   "WHERE channel_id = ?1 AND channel_type = ?2 AND read_through <= ?3;";
    }
    return "";
}

// Steps the listing to its end, reading each row with `read`; nothing unless it completed.
template <class Row, class Read>
std::optional<std::vector<Row>> read_all(Database& database, const char* sql, Read read) {
    auto statement = Statement::prepare(database, sql);
    if (!statement) {
        return std::nullopt;
    }
    std::vector<Row> rows;
    while (statement->step() == SQLITE_ROW) {
        rows.push_back(read(*statement));
    }
    // An error ends the loop just as the last row does; without this test a shortened list would
    // look complete.
    if (!statement->done()) {
        return std::nullopt;
    }
    return rows;
}

}  // namespace

// run() reports completion, not the number of rows changed, so a confirm that removes nothing
// still returns true.
bool write_draft(Database& database, Write write, ChannelKey channel, std::string_view draft) {
    auto statement = Statement::prepare(database, draft_sql(write));
    return statement && bind_channel(*statement, channel) && statement->bind_text(3, draft) &&
           statement->run();
}

// The position is bound as 64 bits because the upper half of the uint32 range does not fit a
// signed 32-bit integer.
bool write_unread_clear(Database& database, Write write, ChannelKey channel,
                        std::uint32_t read_through) {
    auto statement = Statement::prepare(database, unread_clear_sql(write));
    return statement && bind_channel(*statement, channel) &&
           statement->bind_int64(3, read_through) && statement->run();
}

std::optional<std::vector<Draft>> drafts(Database& database) {
    return read_all<Draft>(database,
                           "SELECT channel_id, channel_type, qv_decode_content(draft) "
                           "FROM pending_conversation_drafts ORDER BY channel_id, channel_type;",
                           [](const Statement& row) {
                               return Draft{row.column_text(0),
                                            static_cast<std::uint8_t>(row.column_int(1)),
                                            row.column_text(2)};
                           });
}

std::optional<std::vector<UnreadClear>> unread_clears(Database& database) {
    return read_all<UnreadClear>(
        database,
        "SELECT channel_id, channel_type, read_through FROM pending_unread_clears "
        "ORDER BY channel_id, channel_type;",
        [](const Statement& row) {
            return UnreadClear{row.column_text(0), static_cast<std::uint8_t>(row.column_int(1)),
                               static_cast<std::uint32_t>(row.column_int64(2))};
        });
}

}  // namespace qv::im::store::pending
