/*
 * Moves outgoing messages through the `outbox` table with statements whose WHERE clause tests the
 * required state, so check and change are one step. An item enters by enqueue or import, goes to
 * state 1 when claimed, returns to 0 by release or retry, and leaves by confirm or cancel. The
 * table holds a state of 0 or 1 and a separate failed flag, which listing folds into the public
 * value 2. Single-item changes mostly end in finish_guarded, which turns "row or no row" into
 * success or not_found. Confirm and import need several statements and therefore hold an immediate
 * transaction.
 */
#include "store/outbox.hpp"

#include "store/database.hpp"
#include "store/message_repository.hpp"
#include "store/statement.hpp"
#include "store/transaction.hpp"

namespace qv::im::store::outbox {
namespace {

// The item's single guarded statement has run its first step: a returned row means it matched,
// completion without one that no item was in the required state.
Result<> finish_guarded(Statement& statement) {
    // SQLite makes the change before it hands out the RETURNING row, but outside a transaction it
    // commits only when the statement ends. A failure while running on to the end therefore still
    // counts, although a row was seen.
    if (statement.last_result() == SQLITE_ROW) {
        if (!statement.run()) {
            return failure(Failure::failed);
        }
        return {};
    }
    // Without a row, done() tells a clean end, where the guard matched nothing, from an error.
    return failure(statement.done() ? Failure::not_found : Failure::failed);
}

// The four texts bind only the id and return it on a match, which is what finish_guarded needs to
// see.
const char* transition_sql(Transition transition) {
    switch (transition) {
        case Transition::claim:
            // The writes in this file that set failed = 1 also set state = 1, so testing state = 0
            // is enough to keep failed items from being claimed.
            return "UPDATE outbox SET state = 1 WHERE id = ?1 AND state = 0 RETURNING id;";
        case Transition::release:
            // A failed item has state 1 as well; without failed = 0 it would return to the queue
            // with its flag still set, and confirm would then refuse it. The wire number stays, so
            // the next numbered claim uses it again.
            return "UPDATE outbox SET state = 0 WHERE id = ?1 AND state = 1 AND failed = 0 "
                   "RETURNING id;";
        case Transition::fail:
            // Takes state 0 and state 1 alike; failing an item a second time gives not_found.
            return "UPDATE outbox SET state = 1, failed = 1 WHERE id = ?1 AND failed = 0 "
                   "RETURNING id;";
        case Transition::cancel:
            // An item in flight (state 1, failed 0) meets neither condition, so it cannot be
            // deleted while it is being sent.
            return "DELETE FROM outbox WHERE id = ?1 AND (state = 0 OR failed = 1) RETURNING id;";
    }
    return "";
}

}  // namespace

// The insert does not name state and failed, so the new row takes the table's defaults for them.
Result<std::uint32_t> enqueue(Database& database, ChannelKey channel,
                              std::string_view content_json) {
    auto statement =
        Statement::prepare(database,
                           "INSERT INTO outbox (channel_id, channel_type, content_json) "
                           "VALUES (?1, ?2, qv_encode_content(?3)) RETURNING id;");
    if (!statement || !bind_channel(*statement, channel) ||
        !statement->bind_text(3, content_json) || statement->step() != SQLITE_ROW) {
        return failure(Failure::failed);
    }
    // Read before run(), because the row's columns are gone once the statement moves on.
    const auto number = static_cast<std::uint32_t>(statement->column_int64(0));
    if (!statement->run()) {
        return failure(Failure::failed);
    }
    return number;
}

Result<> transition(Database& database, Transition transition, std::uint32_t id) {
    auto statement = Statement::prepare(database, transition_sql(transition));
    if (!statement || !statement->bind_int64(1, id)) {
        return failure(Failure::failed);
    }
    // The result is not tested here: finish_guarded reads it back through last_result().
    statement->step();
    return finish_guarded(*statement);
}

// Claiming and numbering are one UPDATE, so an item claimed here is never in flight without a
// number. coalesce keeps a number left from a released attempt, while after retry the column is
// NULL and a new one is drawn.
Result<std::string> claim_with_client_no(Database& database, std::uint32_t id) {
    auto statement = Statement::prepare(database, R"sql(
UPDATE outbox
   SET state = 1, wire_client_msg_no = coalesce(wire_client_msg_no, lower(hex(randomblob(16))))
 WHERE id = ?1 AND state = 0
RETURNING wire_client_msg_no;)sql");
    if (!statement || !statement->bind_int64(1, id)) {
        return failure(Failure::failed);
    }
    if (statement->step() != SQLITE_ROW) {
        return failure(statement->done() ? Failure::not_found : Failure::failed);
    }
    std::string number = statement->column_text(0);
    // 16 random bytes written as hex make 32 characters; a kept number of another length is
    // reported as failed.
    if (!statement->run() || number.size() != 32) {
        return failure(Failure::failed);
    }
    return number;
}

// Leaves items in flight alone. It has no RETURNING clause because a channel with nothing queued
// is a success here, not not_found.
Result<> fail_queued_channel(Database& database, ChannelKey channel) {
    auto statement = Statement::prepare(database,
                                        "UPDATE outbox SET state = 1, failed = 1 "
                                        "WHERE channel_id = ?1 AND channel_type = ?2 "
                                        "AND state = 0 AND failed = 0;");
    if (!statement || !bind_channel(*statement, channel) || !statement->run()) {
        return failure(Failure::failed);
    }
    return {};
}

// The channel is part of the guard, so a number from another conversation gives not_found.
// Clearing the wire number makes the next claim draw a new one and keeps find_submitted from
// matching the old attempt.
Result<> retry(Database& database, std::uint32_t id, ChannelKey channel) {
    auto statement = Statement::prepare(database, R"sql(
UPDATE outbox SET state = 0, failed = 0, wire_client_msg_no = NULL
 WHERE channel_id = ?1 AND channel_type = ?2 AND id = ?3 AND state = 1 AND failed = 1
RETURNING id;)sql");
    if (!statement || !bind_channel(*statement, channel) || !statement->bind_int64(3, id)) {
        return failure(Failure::failed);
    }
    statement->step();
    return finish_guarded(*statement);
}

// The delete comes first because it is the guard: a repeated confirmation finds no item in flight
// and returns not_found before the message is stored.
Result<> confirm(Database& database, MessageRepository& messages, std::uint32_t id,
                 const MessageRecord& message) {
    ImmediateTransaction transaction(database);
    if (!transaction.active()) {
        return failure(Failure::failed);
    }
    auto remove = Statement::prepare(database, R"sql(
DELETE FROM outbox
 WHERE channel_id = ?1 AND channel_type = ?2 AND id = ?3 AND state = 1 AND failed = 0
RETURNING id;)sql");
    // The channel is taken from the message, so a message of one conversation cannot confirm an
    // item of another.
    if (!remove || !bind_channel(*remove, {message.channel_id, message.channel_type}) ||
        !remove->bind_int64(3, id)) {
        return failure(Failure::failed);
    }
    remove->step();
    // This also runs the delete to its end; SQLite refuses to commit while a writing statement is
    // still in progress.
    if (auto removed = finish_guarded(*remove); !removed) {
        return removed;
    }
    // For example "desktop-cache:17" counts as imported, while a 32-character hex number cannot,
    // as it holds no colon.
    const bool imported = message.client_msg_no.starts_with(kImportedClientNoPrefix);
    // If the message cannot be stored, commit is not reached and the item stays in flight.
    if (!messages.insert_if_new(message, imported) || !transaction.commit()) {
        return failure(Failure::failed);
    }
    return {};
}

// Leads from a wire number back to the item number that confirm takes. A released item keeps its
// wire number but has state 0, so it is not found.
Result<std::uint32_t> find_submitted(Database& database, ChannelKey channel,
                                     std::string_view wire) {
    auto statement = Statement::prepare(database, R"sql(
SELECT id FROM outbox
 WHERE channel_id = ?1 AND channel_type = ?2 AND wire_client_msg_no = ?3
   AND state = 1 AND failed = 0;)sql");
    if (!statement || !bind_channel(*statement, channel) || !statement->bind_text(3, wire)) {
        return failure(Failure::failed);
    }
    if (statement->step() != SQLITE_ROW) {
        return failure(statement->done() ? Failure::not_found : Failure::failed);
    }
    return static_cast<std::uint32_t>(statement->column_int64(0));
}

// The numbers in legacy_outbox_imports outlive the outbox rows, so importing again does not bring
// back an item that was sent or cancelled since.
Result<> import(Database& database, std::span<const Item> items) {
    ImmediateTransaction transaction(database);
    if (!transaction.active()) {
        return failure(Failure::failed);
    }
    auto record = Statement::prepare(
        database, "INSERT OR IGNORE INTO legacy_outbox_imports (id) VALUES (?1) RETURNING id;");
    auto insert = Statement::prepare(database, R"sql(
INSERT INTO outbox (id, channel_id, channel_type, content_json, state, failed)
SELECT ?1, ?2, ?3, qv_encode_content(?4), ?5, ?6
 WHERE NOT EXISTS (SELECT 1 FROM outbox WHERE id = ?1);)sql");
    if (!record || !insert) {
        return failure(Failure::failed);
    }
    for (const Item& item : items) {
        record->reset();
        if (!record->bind_int64(1, item.id)) {
            return failure(Failure::failed);
        }
        const bool first_time = record->step() == SQLITE_ROW;
        // A new number has a row pending and must be run to its end. For a known one the step must
        // have ended cleanly, or an error would pass for a duplicate.
        if (first_time ? !record->run() : !record->done()) {
            return failure(Failure::failed);
        }
        if (!first_time) {
            continue;
        }
        insert->reset();
        // Splits the public state into the two columns: 0 becomes (0, 0), 1 becomes (1, 0) and 2
        // becomes (1, 1).
        if (!insert->bind_int64(1, item.id) || !insert->bind_text(2, item.channel_id) ||
            !insert->bind_int(3, item.channel_type) || !insert->bind_text(4, item.content_json) ||
            !insert->bind_int(5, item.state >= 1 ? 1 : 0) ||
            !insert->bind_int(6, item.state == 2 ? 1 : 0) || !insert->run()) {
            return failure(Failure::failed);
        }
    }
    // The record of imported numbers commits together with the items, so a failed import can be
    // repeated in full.
    if (!transaction.commit()) {
        return failure(Failure::failed);
    }
    return {};
}

// Pages by number: with items 3, 5 and 9 and a limit of 2, after_id 0 gives 3 and 5, then after_id
// 5 gives 9. SQLite takes a negative limit as no limit.
std::optional<std::vector<Item>> list(Database& database, std::uint32_t after_id,
                                      std::int32_t limit, bool queued_only) {
    auto statement = Statement::prepare(database, queued_only ? R"sql(
SELECT id, channel_id, channel_type, qv_decode_content(content_json), 0
  FROM outbox WHERE id > ?1 AND state = 0 ORDER BY id LIMIT ?2;)sql"
                                                              : R"sql(
SELECT id, channel_id, channel_type, qv_decode_content(content_json),
       CASE WHEN failed = 1 THEN 2 ELSE state END
  FROM outbox WHERE id > ?1 ORDER BY id LIMIT ?2;)sql");
    if (!statement || !statement->bind_int64(1, after_id) || !statement->bind_int(2, limit)) {
        return std::nullopt;
    }
    std::vector<Item> items;
    while (statement->step() == SQLITE_ROW) {
        items.push_back(
            Item{static_cast<std::uint32_t>(statement->column_int64(0)), statement->column_text(1),
                 static_cast<std::uint8_t>(statement->column_int(2)), statement->column_text(3),
                 static_cast<std::uint8_t>(statement->column_int(4))});
    }
    // The loop also stops on an error, so a partly read list is dropped here.
    if (!statement->done()) {
        return std::nullopt;
    }
    return items;
}

std::optional<std::vector<std::string>> queued_group_channels(Database& database) {
    auto statement = Statement::prepare(database,
                                        "SELECT DISTINCT channel_id FROM outbox "
                                        "WHERE channel_type = 2 AND state = 0 AND failed = 0 "
                                        "ORDER BY channel_id;");
    if (!statement) {
        return std::nullopt;
    }
    std::vector<std::string> channels;
    while (statement->step() == SQLITE_ROW) {
        channels.push_back(statement->column_text(0));
    }
    if (!statement->done()) {
        return std::nullopt;
    }
    return channels;
}

}  // namespace qv::im::store::outbox
