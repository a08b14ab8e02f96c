/*
 * Brings a cache file to the current schema: write-ahead logging, then tables and triggers, then
 * missing columns. create_schema has to run before migrate_columns, because the migrations alter
 * conversation_v1 and message_v1, and ALTER TABLE fails on a missing table. The triggers tie the
 * tables together: a change in conversation_v1 deletes the account's row in
 * sdk_conversation_current, inserts into message_v1, message_delete_v1 and history_clear_v1 leave
 * rows in sdk_history_dirty, and an insert into message_v1 is dropped when message_delete_v1 holds
 * its key. Both functions stop at the first error and return it.
 */
#include "mirvok-core/cache/schema.hpp"

#include <sqlite3.h>

#include <thread>

#include "mirvok-core/cache/transaction.hpp"

namespace mirvok::core::cache {
namespace {

// The creations in their order.
constexpr std::string_view kCreations = R"sql(
CREATE TABLE IF NOT EXISTS conversation_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL,
    title BLOB NOT NULL, preview BLOB NOT NULL, unread INTEGER NOT NULL, position INTEGER NOT NULL,
    pinned INTEGER NOT NULL DEFAULT 0, muted INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (server, account, channel, kind));
CREATE TABLE IF NOT EXISTS avatar_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL,
    version TEXT NOT NULL, image BLOB NOT NULL,
    PRIMARY KEY (server, account, channel, kind));
CREATE TABLE IF NOT EXISTS sdk_conversation_current (
    server TEXT NOT NULL, account TEXT NOT NULL,
    PRIMARY KEY (server, account));
CREATE TABLE IF NOT EXISTS unread_snapshot_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL,
    last_seq INTEGER NOT NULL, read_to INTEGER NOT NULL,
    PRIMARY KEY (server, account, channel, kind));
CREATE TRIGGER IF NOT EXISTS sdk_conversation_insert AFTER INSERT ON conversation_v1 BEGIN
    DELETE FROM sdk_conversation_current WHERE server=NEW.server AND account=NEW.account;
END;
CREATE TRIGGER IF NOT EXISTS sdk_conversation_update AFTER UPDATE ON conversation_v1 BEGIN
    DELETE FROM sdk_conversation_current
    WHERE (server=NEW.server AND account=NEW.account) OR (server=OLD.server AND account=OLD.account);
END;
CREATE TRIGGER IF NOT EXISTS sdk_conversation_delete AFTER DELETE ON conversation_v1 BEGIN
    DELETE FROM sdk_conversation_current WHERE server=OLD.server AND account=OLD.account;
END;
CREATE TABLE IF NOT EXISTS message_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL,
    id TEXT NOT NULL, seq INTEGER NOT NULL, sender TEXT NOT NULL, body BLOB NOT NULL,
    attachment BLOB, group_invite BLOB, content_type INTEGER NOT NULL DEFAULT 0, detail BLOB,
    sent_at INTEGER, edited INTEGER NOT NULL DEFAULT 0, bot_keyboard BLOB,
    PRIMARY KEY (server, account, channel, kind, id));
CREATE INDEX IF NOT EXISTS message_v1_history
    ON message_v1 (server, account, channel, kind, seq DESC);
CREATE TABLE IF NOT EXISTS sdk_history_dirty (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL,
    id TEXT NOT NULL,
    PRIMARY KEY (server, account, channel, kind, id));
CREATE TABLE IF NOT EXISTS pending_stream_end (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL,
    id TEXT NOT NULL, seq INTEGER NOT NULL,
    PRIMARY KEY (server, account, channel, kind, id));
DROP TRIGGER IF EXISTS sdk_history_message_insert;
CREATE TRIGGER sdk_history_message_insert AFTER INSERT ON message_v1 BEGIN
    INSERT INTO sdk_history_dirty (server, account, channel, kind, id)
    VALUES (NEW.server, NEW.account, NEW.channel, NEW.kind, NEW.id) ON CONFLICT DO NOTHING;
END;
DROP TRIGGER IF EXISTS sdk_history_message_update;
CREATE TRIGGER sdk_history_message_update AFTER UPDATE ON message_v1 BEGIN
    INSERT INTO sdk_history_dirty (server, account, channel, kind, id)
    VALUES (NEW.server, NEW.account, NEW.channel, NEW.kind, NEW.id) ON CONFLICT DO NOTHING;
END;
CREATE TABLE IF NOT EXISTS history_clear_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL,
    through_seq INTEGER NOT NULL,
    PRIMARY KEY (server, account, channel, kind));
CREATE TABLE IF NOT EXISTS disbanded_group_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL,
    PRIMARY KEY (server, account, channel));
CREATE TABLE IF NOT EXISTS group_status_baseline_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL,
    PRIMARY KEY (server, account));
CREATE TABLE IF NOT EXISTS original_image_v1 (
    id INTEGER PRIMARY KEY, server TEXT NOT NULL, account TEXT NOT NULL,
    path_digest BLOB NOT NULL, data BLOB NOT NULL,
    UNIQUE (server, account, path_digest));
CREATE TABLE IF NOT EXISTS packet_issue_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL,
    PRIMARY KEY (server, account));
CREATE TABLE IF NOT EXISTS claimed_red_packet_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL, packet TEXT NOT NULL,
    PRIMARY KEY (server, account, packet));
CREATE TABLE IF NOT EXISTS message_delete_v1 (
    server TEXT NOT NULL, account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL,
    id TEXT NOT NULL,
    PRIMARY KEY (server, account, channel, kind, id));
DROP TRIGGER IF EXISTS sdk_history_message_delete;
CREATE TRIGGER sdk_history_message_delete AFTER INSERT ON message_delete_v1 BEGIN
    INSERT INTO sdk_history_dirty (server, account, channel, kind, id)
    VALUES (NEW.server, NEW.account, NEW.channel, NEW.kind, NEW.id) ON CONFLICT DO NOTHING;
END;
DROP TRIGGER IF EXISTS sdk_history_clear_insert;
CREATE TRIGGER sdk_history_clear_insert AFTER INSERT ON history_clear_v1 BEGIN
    INSERT INTO sdk_history_dirty (server, account, channel, kind, id)
    VALUES (NEW.server, NEW.account, NEW.channel, NEW.kind, '') ON CONFLICT DO NOTHING;
END;
DROP TRIGGER IF EXISTS sdk_history_clear_update;
CREATE TRIGGER sdk_history_clear_update AFTER UPDATE ON history_clear_v1 BEGIN
    INSERT INTO sdk_history_dirty (server, account, channel, kind, id)
    VALUES (NEW.server, NEW.account, NEW.channel, NEW.kind, '') ON CONFLICT DO NOTHING;
END;
CREATE TRIGGER IF NOT EXISTS message_v1_ignore_deleted BEFORE INSERT ON message_v1
WHEN EXISTS (SELECT 1 FROM message_delete_v1 WHERE server=NEW.server AND account=NEW.account
             AND channel=NEW.channel AND kind=NEW.kind AND id=NEW.id)
BEGIN
    SELECT RAISE(IGNORE);
END;
)sql";

// One column that an older file may lack. The probe wraps its lookup in EXISTS so that a row comes
// back either way, holding 0 or 1: a bare SELECT would give no row for a missing column, which
// query_row reports as an error and not as an answer. SQLite has no ADD COLUMN IF NOT EXISTS, so
// `add` may run only after a 0; on a column already there it fails.
struct ColumnMigration {
    std::string_view probe;  // one boolean: whether the column exists
    std::string_view add;
};

// A new column needs an entry here even when kCreations declares it, because CREATE TABLE IF NOT
// EXISTS leaves an existing table as it is. ALTER TABLE refuses NOT NULL without a non-null
// default, hence DEFAULT 0. Columns added without a default, such as detail or sent_at, are NULL
// in the rows already stored, so Row needs an optional read for them. A file just made by
// create_schema gets two columns from this list, preview_message_id and last_activity_at; the
// other nine probes find theirs.
constexpr ColumnMigration kMigrations[] = {
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('conversation_v1') WHERE name='pinned')",
     "ALTER TABLE conversation_v1 ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('conversation_v1') WHERE name='muted')",
     "ALTER TABLE conversation_v1 ADD COLUMN muted INTEGER NOT NULL DEFAULT 0"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('conversation_v1') "
     "WHERE name='preview_message_id')",
     "ALTER TABLE conversation_v1 ADD COLUMN preview_message_id TEXT"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('message_v1') WHERE name='attachment')",
     "ALTER TABLE message_v1 ADD COLUMN attachment BLOB"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('message_v1') WHERE name='group_invite')",
     "ALTER TABLE message_v1 ADD COLUMN group_invite BLOB"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('message_v1') WHERE name='content_type')",
     "ALTER TABLE message_v1 ADD COLUMN content_type INTEGER NOT NULL DEFAULT 0"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('message_v1') WHERE name='detail')",
     "ALTER TABLE message_v1 ADD COLUMN detail BLOB"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('message_v1') WHERE name='bot_keyboard')",
     "ALTER TABLE message_v1 ADD COLUMN bot_keyboard BLOB"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('message_v1') WHERE name='sent_at')",
     "ALTER TABLE message_v1 ADD COLUMN sent_at INTEGER"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('message_v1') WHERE name='edited')",
     "ALTER TABLE message_v1 ADD COLUMN edited INTEGER NOT NULL DEFAULT 0"},
    {"SELECT EXISTS(SELECT 1 FROM pragma_table_info('conversation_v1') "
     "WHERE name='last_activity_at')",
     "ALTER TABLE conversation_v1 ADD COLUMN last_activity_at INTEGER"},
};

// Switching a new file to write-ahead logging needs the other connections out of it, and SQLite
// answers "locked" at once rather than calling the busy handler (processes opening a new cache
// together meet there): the switch is tried again until the wait is over.
expected<void, Error> switch_to_wal(Connection& db, std::chrono::milliseconds wait) {
    // A steady clock keeps the wait right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto wal = execute_batch(db, "PRAGMA journal_mode=WAL");
        // The low byte of an extended code is its primary code: SQLITE_BUSY_RECOVERY is 261, and
        // 261 & 0xff gives 5, SQLITE_BUSY. Other errors return at once. The deadline is tested
        // after the attempt, so a wait of 0 still tries once; with 12 ms and quick attempts the
        // tries fall near 0, 5, 10 and 15 ms, the last one past the deadline.
        if (wal || (wal.error().sqlite_code() & 0xff) != SQLITE_BUSY ||
            std::chrono::steady_clock::now() >= deadline) {
            return wal;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

expected<void, Error> create_schema(Connection& db, std::chrono::milliseconds wait) {
    // This stands before the transaction because SQLite cannot change to WAL mode inside one.
    if (auto wal = switch_to_wal(db, wait); !wal) {
        return wal;
    }
    auto transaction = Transaction::begin(db);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    // The batch can run again on a filled file. A trigger made with IF NOT EXISTS, such as
    // message_v1_ignore_deleted, keeps the definition the file already has, so an edit to its text
    // reaches existing files only if a DROP is put before it. The triggers that are dropped come
    // back within the same transaction, so no other connection can write to message_v1 while they
    // are gone.
    if (auto created = execute_batch(db, kCreations); !created) {
        return created;
    }
    return transaction->commit();
}

expected<void, Error> migrate_columns(Connection& db) {
    // Probes and additions share one write transaction: of two processes opening an old file
    // together, the second waits here and then finds the columns present. With the probe outside,
    // both could read 0 and the later ALTER TABLE would fail on a duplicate column.
    auto transaction = Transaction::begin(db);
    if (!transaction) {
        return unexpected(std::move(transaction.error()));
    }
    for (const ColumnMigration& m : kMigrations) {
        auto probe = prepare(db, m.probe);
        if (!probe) {
            return unexpected(std::move(probe.error()));
        }
        auto exists = query_row(*probe, {}, [](const Row& row) { return row.get<bool>(0); });
        // Two different tests: `!exists` means the probe failed, `!*exists` below means it ran and
        // the column is missing.
        if (!exists) {
            return unexpected(std::move(exists.error()));
        }
        if (!*exists) {
            // query_row has already reset the probe, so it is no longer reading when the table is
            // altered.
            if (auto added = execute(db, m.add); !added) {
                return unexpected(std::move(added.error()));
            }
        }
    }
    return transaction->commit();
}

}  // namespace mirvok::core::cache
