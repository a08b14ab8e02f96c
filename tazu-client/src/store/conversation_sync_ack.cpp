/*
 * Keeps one pending acknowledgement version per key through a stage, read, send and clear cycle,
 * where clearing must name the version that was read.
 */
#include "store/conversation_sync_ack.hpp"

#include "store/database.hpp"
#include "store/statement.hpp"

namespace qv::im::store {
namespace {

// Fills ?1 and ?2, so each statement here keeps the key there and puts the version at ?3.
bool bind_key(Statement& statement, AckKey key) {
    return statement.bind_text(1, key.uid) && statement.bind_text(2, key.device_uuid);
}

}  // namespace

bool stage_conversation_ack(Database& database, AckKey key, std::int64_t cmd_version) {
    auto statement = Statement::prepare(
        database,
        "INSERT OR REPLACE INTO conversation_sync_ack (uid, device_uuid, cmd_version) "
        "VALUES (?1, ?2, ?3);");
    return statement && bind_key(*statement, key) && statement->bind_int64(3, cmd_version) &&
           statement->run();
}

Result<std::int64_t> pending_conversation_ack(const Database& database, AckKey key) {
    auto statement = Statement::prepare(
        database,
        "SELECT cmd_version FROM conversation_sync_ack WHERE uid = ?1 AND device_uuid = ?2;");
    if (!statement || !bind_key(*statement, key)) {
        return failure(Failure::failed);
    }
    if (statement->step() == SQLITE_ROW) {
        return statement->column_int64(0);
    }
    // No row is not_found only if the statement finished; otherwise the step failed.
    return failure(statement->done() ? Failure::not_found : Failure::failed);
}

// If 7 was sent and 9 staged meanwhile, clearing 7 deletes nothing and still returns true, so true
// does not mean that nothing is pending.
bool clear_conversation_ack(Database& database, AckKey key, std::int64_t cmd_version) {
    auto statement = Statement::prepare(
        database,
        "DELETE FROM conversation_sync_ack WHERE uid = ?1 AND device_uuid = ?2 AND "
        "cmd_version = ?3;");
    return statement && bind_key(*statement, key) && statement->bind_int64(3, cmd_version) &&
           statement->run();
}

}  // namespace qv::im::store
