#include "store/reminder_repository.hpp"

#include "store/batch_write.hpp"
#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store {
namespace {

constexpr std::string_view kReminderUpsert = R"sql(
INSERT INTO reminders (reminder_id, channel_id, channel_type, reminder_type, message_seq, uid,
                       text, done, data_json)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT (reminder_id) DO UPDATE SET
    channel_id = excluded.channel_id, channel_type = excluded.channel_type,
    reminder_type = excluded.reminder_type, message_seq = excluded.message_seq,
    uid = excluded.uid, text = excluded.text, done = excluded.done,
    data_json = excluded.data_json;)sql";

bool bind_reminder(Statement& statement, const ReminderRecord& record) {
    return statement.bind_int64(1, record.reminder_id) &&
           statement.bind_text(2, record.channel_id) &&
           statement.bind_int(3, record.channel_type) &&
           statement.bind_int(4, record.reminder_type) &&
           statement.bind_int64(5, record.message_seq) && statement.bind_text(6, record.uid) &&
           statement.bind_text(7, record.text) && statement.bind_int(8, record.done ? 1 : 0) &&
           statement.bind_text(9, record.data_json);
}

}  // namespace

bool ReminderRepository::upsert(const ReminderRecord& record) {
    auto statement = Statement::prepare(database_, kReminderUpsert);
    return statement && bind_reminder(*statement, record) && statement->run();
}

bool ReminderRepository::upsert_all(std::span<const ReminderRecord> records) {
    return write_batch(database_, kReminderUpsert, records, bind_reminder);
}

std::vector<ReminderRecord> ReminderRepository::list(ChannelKey channel, bool undone_only,
                                                     std::int32_t limit) const {
    std::string sql =
        "SELECT reminder_id, channel_id, channel_type, reminder_type, message_seq, uid, text, "
        "done, data_json FROM reminders WHERE channel_id = ?1 AND channel_type = ?2";
    if (undone_only) {
        sql += " AND done = 0";
    }
    sql += limit > 0 ? " ORDER BY message_seq ASC LIMIT ?3;" : " ORDER BY message_seq ASC;";
    std::vector<ReminderRecord> rows;
    auto statement = Statement::prepare(database_, sql);
    if (!statement || !bind_channel(*statement, channel) ||
        (limit > 0 && !statement->bind_int(3, limit))) {
        return rows;
    }
    while (statement->step() == SQLITE_ROW) {
        rows.push_back(ReminderRecord{
            statement->column_int64(0), statement->column_text(1),
            static_cast<std::uint8_t>(statement->column_int(2)), statement->column_int(3),
            static_cast<std::uint32_t>(statement->column_int64(4)), statement->column_text(5),
            statement->column_text(6), statement->column_int64(7) != 0, statement->column_text(8)});
    }
    return rows;
}

bool ReminderRepository::mark_done(std::int64_t reminder_id) {
    auto statement =
        Statement::prepare(database_, "UPDATE reminders SET done = 1 WHERE reminder_id = ?1;");
    return statement && statement->bind_int64(1, reminder_id) && statement->run();
}

std::int64_t ReminderRepository::undone_count(ChannelKey channel) const {
    const bool all = channel.id.empty();
    auto statement = Statement::prepare(
        database_, all ? "SELECT count(*) FROM reminders WHERE done = 0;"
                       : "SELECT count(*) FROM reminders "
                         "WHERE channel_id = ?1 AND channel_type = ?2 AND done = 0;");
    if (!statement) {
        return -1;
    }
    if ((!all && !bind_channel(*statement, channel)) || statement->step() != SQLITE_ROW) {
        return 0;
    }
    return statement->column_int64(0);
}

}  // namespace qv::im::store
