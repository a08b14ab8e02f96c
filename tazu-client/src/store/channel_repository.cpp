/*
 * Writes and reads single rows of `channels`, addressed by channel id and type as ?1 and ?2. A
 * failure at any stage, from preparing to running, ends the call and is reported as false or as
 * nothing.
 */
#include "store/channel_repository.hpp"

#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store {

bool ChannelRepository::upsert(const ChannelRecord& record) {
    // The conflict target is the pair of id and type, so one id under two types makes two rows.
    auto statement = Statement::prepare(database_, R"sql(
INSERT INTO channels (channel_id, channel_type, name, avatar, mute, extra_json)
VALUES (?1, ?2, ?3, ?4, ?5, ?6)
ON CONFLICT (channel_id, channel_type) DO UPDATE SET
    name = excluded.name, avatar = excluded.avatar, mute = excluded.mute,
    extra_json = excluded.extra_json;)sql");
    // The chain stops at the first failure, so run() is reached only with all six parameters
    // bound.
    return statement && bind_channel(*statement, {record.channel_id, record.channel_type}) &&
           statement->bind_text(3, record.name) && statement->bind_text(4, record.avatar) &&
           statement->bind_int(5, record.mute ? 1 : 0) &&
           statement->bind_text(6, record.extra_json) && statement->run();
}

std::optional<ChannelRecord> ChannelRepository::find(ChannelKey channel) const {
    auto statement = Statement::prepare(database_,
                                        "SELECT channel_id, channel_type, name, avatar, mute, "
                                        "extra_json FROM channels "
                                        "WHERE channel_id = ?1 AND channel_type = ?2;");
    // One step is enough, since the upsert keeps a single row per pair.
    if (!statement || !bind_channel(*statement, channel) || statement->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return ChannelRecord{
        statement->column_text(0),       static_cast<std::uint8_t>(statement->column_int(1)),
        statement->column_text(2),       statement->column_text(3),
        statement->column_int64(4) != 0, statement->column_text(5)};
}

}  // namespace qv::im::store
