#include "store/member_repository.hpp"

#include "store/batch_write.hpp"
#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store {
namespace {

constexpr std::string_view kMemberUpsert = R"sql(
INSERT INTO channel_members (channel_id, channel_type, uid, name, avatar, role, extra_json)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
ON CONFLICT (channel_id, channel_type, uid) DO UPDATE SET
    name = excluded.name, avatar = excluded.avatar, role = excluded.role,
    extra_json = excluded.extra_json;)sql";

constexpr std::string_view kMemberColumns =
    "SELECT channel_id, channel_type, uid, name, avatar, role, extra_json FROM channel_members "
    "WHERE channel_id = ?1 AND channel_type = ?2";

bool bind_member(Statement& statement, const MemberRecord& record) {
    return bind_channel(statement, {record.channel_id, record.channel_type}) &&
           statement.bind_text(3, record.uid) && statement.bind_text(4, record.name) &&
           statement.bind_text(5, record.avatar) && statement.bind_int(6, record.role) &&
           statement.bind_text(7, record.extra_json);
}

MemberRecord read_member(const Statement& row) {
    return MemberRecord{row.column_text(0), static_cast<std::uint8_t>(row.column_int(1)),
                        row.column_text(2), row.column_text(3),
                        row.column_text(4), row.column_int(5),
                        row.column_text(6)};
}

}  // namespace

bool MemberRepository::upsert(const MemberRecord& record) {
    auto statement = Statement::prepare(database_, kMemberUpsert);
    return statement && bind_member(*statement, record) && statement->run();
}

bool MemberRepository::upsert_all(std::span<const MemberRecord> records) {
    return write_batch(database_, kMemberUpsert, records, bind_member);
}

std::optional<MemberRecord> MemberRepository::find(ChannelKey channel, std::string_view uid) const {
    std::string sql(kMemberColumns);
    sql += " AND uid = ?3;";
    auto statement = Statement::prepare(database_, sql);
    if (!statement || !bind_channel(*statement, channel) || !statement->bind_text(3, uid) ||
        statement->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return read_member(*statement);
}

std::vector<MemberRecord> MemberRepository::list(ChannelKey channel, std::int32_t limit) const {
    std::string sql(kMemberColumns);
    sql += limit > 0 ? " ORDER BY role DESC, uid ASC LIMIT ?3;" : " ORDER BY role DESC, uid ASC;";
    std::vector<MemberRecord> rows;
    auto statement = Statement::prepare(database_, sql);
    if (!statement || !bind_channel(*statement, channel) ||
        (limit > 0 && !statement->bind_int(3, limit))) {
        return rows;
    }
    while (statement->step() == SQLITE_ROW) {
        rows.push_back(read_member(*statement));
    }
    return rows;
}

std::int64_t MemberRepository::count(ChannelKey channel) const {
    auto statement = Statement::prepare(
        database_,
        "SELECT count(*) FROM channel_members WHERE channel_id = ?1 AND channel_type = ?2;");
    if (!statement) {
        return -1;
    }
    if (!bind_channel(*statement, channel) || statement->step() != SQLITE_ROW) {
        return 0;
    }
    return statement->column_int64(0);
}

bool MemberRepository::remove(ChannelKey channel, std::string_view uid) {
    auto statement = Statement::prepare(database_,
                                        "DELETE FROM channel_members WHERE channel_id = ?1 AND "
                                        "channel_type = ?2 AND uid = ?3;");
    return statement && bind_channel(*statement, channel) && statement->bind_text(3, uid) &&
           statement->run();
}

bool MemberRepository::clear(ChannelKey channel) {
    auto statement = Statement::prepare(
        database_, "DELETE FROM channel_members WHERE channel_id = ?1 AND channel_type = ?2;");
    return statement && bind_channel(*statement, channel) && statement->run();
}

}  // namespace qv::im::store
