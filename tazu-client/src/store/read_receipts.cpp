#include "store/read_receipts.hpp"

#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store::read_receipts {

bool merge(Database& database, ChannelKey channel, std::int64_t message_id,
           std::int32_t read_count) {
    // Replacing the row makes it the newest one, which the trimming trigger keeps.
    auto statement = Statement::prepare(database, R"sql(
INSERT OR REPLACE INTO pending_read_receipts (channel_id, channel_type, message_id, read_count)
VALUES (?1, ?2, ?3,
        max(?4, coalesce((SELECT read_count FROM pending_read_receipts
                           WHERE channel_id = ?1 AND channel_type = ?2 AND message_id = ?3), 0)));)sql");
    return statement && bind_channel(*statement, channel) && statement->bind_int64(3, message_id) &&
           statement->bind_int(4, read_count) && statement->run();
}

std::optional<std::int32_t> get(Database& database, ChannelKey channel, std::int64_t message_id) {
    auto statement = Statement::prepare(database, R"sql(
SELECT coalesce(max(m.readed_count), 0) FROM messages m
 WHERE m.channel_id = ?1 AND m.channel_type = ?2 AND m.message_id = ?3
   AND m.readed = 1 AND m.deleted = 0
   AND NOT EXISTS (SELECT 1 FROM hidden_messages h
                    WHERE h.channel_id = ?1 AND h.channel_type = ?2 AND h.message_id = ?3)
   AND NOT EXISTS (SELECT 1 FROM history_boundaries b
                    WHERE b.channel_id = ?1 AND b.channel_type = ?2
                      AND m.message_seq BETWEEN 1 AND b.through_seq);)sql");
    if (!statement || !bind_channel(*statement, channel) || !statement->bind_int64(3, message_id) ||
        statement->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return statement->column_int(0);
}

}  // namespace qv::im::store::read_receipts
