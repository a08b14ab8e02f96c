/*
 * Brings a database to the current schema by running numbered SQL scripts, where a script's
 * position in the array is the version it leads to. The version is kept in SQLite's user_version;
 * migrate reads it, returns at once when nothing is due, and otherwise reads it again inside a
 * transaction, runs the outstanding scripts and records the new number there. The scripts also
 * carry behaviour: their triggers clear and hide messages, reconcile imported copies, merge early
 * read receipts and bound the image cache, so a plain insert into these tables can set off further
 * changes.
 */
#include "store/migrations.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "store/database.hpp"
#include "store/statement.hpp"
#include "store/transaction.hpp"

namespace qv::im::store {
namespace {

// Steps 1 to 3 tolerate objects that already exist; every later step does not, so a database
// whose version and schema disagree fails the upgrade instead of being patched over.
constexpr const char* kSteps[] = {
    // 1
    R"sql(
CREATE TABLE IF NOT EXISTS channels (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    avatar TEXT NOT NULL DEFAULT '',
    mute INTEGER NOT NULL DEFAULT 0,
    extra_json TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (channel_id, channel_type)
);
CREATE TABLE IF NOT EXISTS messages (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    client_msg_no TEXT NOT NULL,
    message_id INTEGER NOT NULL DEFAULT 0,
    message_seq INTEGER NOT NULL DEFAULT 0,
    from_uid TEXT NOT NULL DEFAULT '',
    content_type INTEGER NOT NULL DEFAULT 0,
    content_json TEXT NOT NULL DEFAULT '',
    timestamp INTEGER NOT NULL DEFAULT 0,
    status INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (channel_id, channel_type, client_msg_no)
);
CREATE TABLE IF NOT EXISTS conversations (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    unread INTEGER NOT NULL DEFAULT 0,
    last_client_msg_no TEXT NOT NULL DEFAULT '',
    last_message_seq INTEGER NOT NULL DEFAULT 0,
    last_timestamp INTEGER NOT NULL DEFAULT 0,
    last_content_json TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (channel_id, channel_type)
);
CREATE INDEX IF NOT EXISTS idx_messages_channel_seq
    ON messages (channel_id, channel_type, message_seq);
CREATE INDEX IF NOT EXISTS idx_conversations_time ON conversations (last_timestamp DESC);
)sql",
    // 2
    R"sql(
CREATE TABLE IF NOT EXISTS channel_members (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    uid TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    avatar TEXT NOT NULL DEFAULT '',
    role INTEGER NOT NULL DEFAULT 0,
    extra_json TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (channel_id, channel_type, uid)
);
CREATE INDEX IF NOT EXISTS idx_members_channel ON channel_members (channel_id, channel_type);
)sql",
    // 3
    R"sql(
CREATE TABLE IF NOT EXISTS reminders (
    reminder_id INTEGER NOT NULL,
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    reminder_type INTEGER NOT NULL DEFAULT 0,
    message_seq INTEGER NOT NULL DEFAULT 0,
    uid TEXT NOT NULL DEFAULT '',
    text TEXT NOT NULL DEFAULT '',
    done INTEGER NOT NULL DEFAULT 0,
    data_json TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (reminder_id)
);
CREATE INDEX IF NOT EXISTS idx_reminders_channel_done
    ON reminders (channel_id, channel_type, done);
CREATE TABLE IF NOT EXISTS reactions (
    message_id INTEGER NOT NULL,
    channel_id TEXT NOT NULL DEFAULT '',
    channel_type INTEGER NOT NULL DEFAULT 1,
    uid TEXT NOT NULL,
    emoji TEXT NOT NULL,
    timestamp INTEGER NOT NULL DEFAULT 0,
    deleted INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (message_id, uid, emoji)
);
CREATE INDEX IF NOT EXISTS idx_reactions_message ON reactions (message_id);
)sql",
    // 4
    R"sql(
ALTER TABLE messages ADD COLUMN revoked INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN revoker TEXT NOT NULL DEFAULT '';
ALTER TABLE messages ADD COLUMN edited INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN content_edited TEXT NOT NULL DEFAULT '';
ALTER TABLE messages ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0;
)sql",
    // 5
    R"sql(
ALTER TABLE messages ADD COLUMN readed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN readed_count INTEGER NOT NULL DEFAULT 0;
)sql",
    // 6
    R"sql(
CREATE TABLE history_boundaries (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    through_seq INTEGER NOT NULL,
    PRIMARY KEY (channel_id, channel_type)
);
CREATE TRIGGER apply_history_boundary AFTER INSERT ON history_boundaries
BEGIN
    DELETE FROM messages
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND message_seq BETWEEN 1 AND NEW.through_seq;
    UPDATE conversations
       SET last_client_msg_no = '', last_message_seq = 0, last_timestamp = 0,
           last_content_json = '', unread = 0
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND last_message_seq BETWEEN 1 AND NEW.through_seq;
END;
CREATE TRIGGER ignore_cleared_message BEFORE INSERT ON messages
WHEN NEW.message_seq > 0 AND EXISTS (
    SELECT 1 FROM history_boundaries b
     WHERE b.channel_id = NEW.channel_id AND b.channel_type = NEW.channel_type
       AND b.through_seq >= NEW.message_seq)
BEGIN
    SELECT RAISE(IGNORE);
END;
)sql",
    // 7
    R"sql(
ALTER TABLE reactions ADD COLUMN server_seq INTEGER NOT NULL DEFAULT 0;
)sql",
    // 8
    R"sql(
CREATE TABLE storage_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    protect_content INTEGER NOT NULL CHECK (protect_content IN (0, 1))
);
)sql",
    // 9
    R"sql(
ALTER TABLE messages ADD COLUMN imported INTEGER NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX idx_imported_message_id
    ON messages (channel_id, channel_type, message_id) WHERE imported = 1;
CREATE TRIGGER reconcile_imported_message BEFORE INSERT ON messages
WHEN NEW.imported = 0 AND NEW.message_id > 0
 AND NOT EXISTS (
    SELECT 1 FROM history_boundaries b
     WHERE b.channel_id = NEW.channel_id AND b.channel_type = NEW.channel_type
       AND NEW.message_seq BETWEEN 1 AND b.through_seq)
 AND NOT EXISTS (
    SELECT 1 FROM messages m
     WHERE m.channel_id = NEW.channel_id AND m.channel_type = NEW.channel_type
       AND m.client_msg_no = NEW.client_msg_no)
BEGIN
    UPDATE conversations
       SET last_client_msg_no = NEW.client_msg_no
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND last_client_msg_no = (
           SELECT m.client_msg_no FROM messages m
            WHERE m.channel_id = NEW.channel_id AND m.channel_type = NEW.channel_type
              AND m.message_id = NEW.message_id AND m.imported = 1);
    UPDATE messages
       SET client_msg_no = NEW.client_msg_no, imported = 0
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND message_id = NEW.message_id AND imported = 1;
END;
)sql",
    // 10
    R"sql(
CREATE TABLE hidden_messages (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    message_id INTEGER NOT NULL,
    PRIMARY KEY (channel_id, channel_type, message_id)
);
CREATE TRIGGER apply_hidden_message AFTER INSERT ON hidden_messages
BEGIN
    UPDATE messages SET deleted = 1
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND message_id = NEW.message_id;
END;
CREATE TRIGGER ignore_hidden_message BEFORE INSERT ON messages
WHEN EXISTS (
    SELECT 1 FROM hidden_messages h
     WHERE h.channel_id = NEW.channel_id AND h.channel_type = NEW.channel_type
       AND h.message_id = NEW.message_id)
BEGIN
    SELECT RAISE(IGNORE);
END;
)sql",
    // 11
    R"sql(
CREATE TABLE outbox (
    id INTEGER PRIMARY KEY AUTOINCREMENT CHECK (id BETWEEN 1 AND 4294967295),
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    content_json BLOB NOT NULL,
    state INTEGER NOT NULL DEFAULT 0 CHECK (state IN (0, 1))
);
)sql",
    // 12
    R"sql(
ALTER TABLE outbox ADD COLUMN failed INTEGER NOT NULL DEFAULT 0
    CHECK (failed = 0 OR (failed = 1 AND state = 1));
)sql",
    // 13
    R"sql(
CREATE TABLE legacy_outbox_imports (id INTEGER PRIMARY KEY);
)sql",
    // 14
    R"sql(
ALTER TABLE conversations ADD COLUMN snapshot_position INTEGER;
ALTER TABLE conversations ADD COLUMN snapshot_title BLOB;
ALTER TABLE conversations ADD COLUMN snapshot_preview BLOB;
ALTER TABLE conversations ADD COLUMN snapshot_pinned INTEGER NOT NULL DEFAULT 0;
ALTER TABLE conversations ADD COLUMN snapshot_muted INTEGER NOT NULL DEFAULT 0;
)sql",
    // 15
    R"sql(
CREATE TABLE original_images (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cache_key TEXT NOT NULL UNIQUE,
    data BLOB NOT NULL
);
CREATE TRIGGER original_images_limit AFTER INSERT ON original_images
BEGIN
    DELETE FROM original_images
     WHERE id NOT IN (SELECT id FROM original_images ORDER BY id DESC LIMIT 8);
END;
)sql",
    // 16
    R"sql(
CREATE TABLE pending_read_receipts (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    message_id INTEGER NOT NULL,
    read_count INTEGER NOT NULL,
    PRIMARY KEY (channel_id, channel_type, message_id)
);
CREATE TRIGGER pending_read_receipt_merge AFTER INSERT ON pending_read_receipts
BEGIN
    UPDATE messages
       SET readed = 1, readed_count = MAX(readed_count, NEW.read_count)
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND message_id = NEW.message_id;
    DELETE FROM pending_read_receipts
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND message_id = NEW.message_id
       AND EXISTS (
           SELECT 1 FROM messages m
            WHERE m.channel_id = NEW.channel_id AND m.channel_type = NEW.channel_type
              AND m.message_id = NEW.message_id);
    DELETE FROM pending_read_receipts
     WHERE rowid <= (SELECT rowid FROM pending_read_receipts
                      ORDER BY rowid DESC LIMIT 1 OFFSET 8192);
END;
CREATE TRIGGER pending_read_receipt_insert AFTER INSERT ON messages
WHEN EXISTS (
    SELECT 1 FROM pending_read_receipts p
     WHERE p.channel_id = NEW.channel_id AND p.channel_type = NEW.channel_type
       AND p.message_id = NEW.message_id)
BEGIN
    UPDATE messages
       SET readed = 1,
           readed_count = MAX(readed_count, (
               SELECT p.read_count FROM pending_read_receipts p
                WHERE p.channel_id = NEW.channel_id AND p.channel_type = NEW.channel_type
                  AND p.message_id = NEW.message_id))
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND client_msg_no = NEW.client_msg_no;
    DELETE FROM pending_read_receipts
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND message_id = NEW.message_id;
END;
CREATE TRIGGER pending_read_receipt_update AFTER UPDATE OF message_id ON messages
WHEN NEW.message_id <> OLD.message_id AND EXISTS (
    SELECT 1 FROM pending_read_receipts p
     WHERE p.channel_id = NEW.channel_id AND p.channel_type = NEW.channel_type
       AND p.message_id = NEW.message_id)
BEGIN
    UPDATE messages
       SET readed = 1,
           readed_count = MAX(readed_count, (
               SELECT p.read_count FROM pending_read_receipts p
                WHERE p.channel_id = NEW.channel_id AND p.channel_type = NEW.channel_type
                  AND p.message_id = NEW.message_id))
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND client_msg_no = NEW.client_msg_no;
    DELETE FROM pending_read_receipts
     WHERE channel_id = NEW.channel_id AND channel_type = NEW.channel_type
       AND message_id = NEW.message_id;
END;
)sql",
    // 17
    R"sql(
CREATE INDEX idx_messages_channel_message_id ON messages (channel_id, channel_type, message_id);
)sql",
    // 18
    R"sql(
ALTER TABLE conversations ADD COLUMN snapshot_timestamp INTEGER NOT NULL DEFAULT 0;
)sql",
    // 19
    R"sql(
DROP TRIGGER original_images_limit;
CREATE TRIGGER original_images_limit AFTER INSERT ON original_images
BEGIN
    DELETE FROM original_images
     WHERE id NOT IN (
         SELECT id FROM (
             SELECT id, SUM(length(data)) OVER (ORDER BY id DESC ROWS UNBOUNDED PRECEDING) AS total
               FROM original_images)
          WHERE total <= 67108864
          ORDER BY id DESC LIMIT 8);
END;
)sql",
    // 20
    R"sql(
ALTER TABLE conversations ADD COLUMN sync_version INTEGER NOT NULL DEFAULT 0;
CREATE TABLE conversation_sync_ack (
    uid TEXT NOT NULL,
    device_uuid TEXT NOT NULL,
    cmd_version INTEGER NOT NULL,
    PRIMARY KEY (uid, device_uuid)
);
)sql",
    // 21
    R"sql(
ALTER TABLE conversations ADD COLUMN unread_last_seq INTEGER NOT NULL DEFAULT 0;
ALTER TABLE conversations ADD COLUMN unread_read_to INTEGER NOT NULL DEFAULT 0;
)sql",
    // 22
    R"sql(
CREATE TABLE original_image_access (
    cache_key TEXT PRIMARY KEY REFERENCES original_images (cache_key) ON DELETE CASCADE,
    access_order INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO original_image_access (cache_key, access_order)
    SELECT cache_key, id FROM original_images;
DROP TRIGGER original_images_limit;
CREATE TRIGGER original_images_limit AFTER INSERT ON original_images
BEGIN
    INSERT INTO original_image_access (cache_key, access_order)
        VALUES (NEW.cache_key,
                (SELECT COALESCE(MAX(access_order), 0) + 1 FROM original_image_access));
    DELETE FROM original_images
     WHERE cache_key NOT IN (
         SELECT cache_key FROM (
             SELECT i.cache_key AS cache_key, a.access_order AS access_order,
                    SUM(length(i.data)) OVER (ORDER BY a.access_order DESC
                                              ROWS UNBOUNDED PRECEDING) AS total
               FROM original_images i
               JOIN original_image_access a ON a.cache_key = i.cache_key)
          WHERE total <= 67108864
          ORDER BY access_order DESC LIMIT 8);
END;
)sql",
    // 23
    R"sql(
CREATE TABLE pending_conversation_drafts (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    draft BLOB NOT NULL,
    PRIMARY KEY (channel_id, channel_type)
) WITHOUT ROWID;
)sql",
    // 24
    R"sql(
ALTER TABLE outbox ADD COLUMN wire_client_msg_no TEXT;
CREATE UNIQUE INDEX outbox_wire_client_msg_no
    ON outbox (wire_client_msg_no) WHERE wire_client_msg_no IS NOT NULL;
)sql",
    // 25
    R"sql(
CREATE TABLE outgoing_read_reports (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    message_id INTEGER NOT NULL,
    message_seq INTEGER NOT NULL,
    PRIMARY KEY (channel_id, channel_type, message_id)
) WITHOUT ROWID;
)sql",
    // 26
    R"sql(
CREATE TABLE reaction_sync_cursors (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    server_seq INTEGER NOT NULL,
    PRIMARY KEY (channel_id, channel_type)
) WITHOUT ROWID;
)sql",
    // 27
    R"sql(
CREATE TABLE pending_unread_clears (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    read_through INTEGER NOT NULL,
    PRIMARY KEY (channel_id, channel_type)
) WITHOUT ROWID;
)sql",
};
// Ties the number of scripts to the version constant, 27 on both sides. With a script too few the
// loop in migrate would index past the array; with one too many the last script would not run. A
// schema change is therefore a new entry at the end together with a raised constant: a file at
// version 15 runs only 16 to 27, so an edit inside script 9 would reach new files and leave
// existing ones as they are. Scripts 19 and 22 show how a trigger is changed, dropping
// original_images_limit and creating it again.
static_assert(std::size(kSteps) == kSchemaVersion);

// SQLite reports 0 for a file whose version was never set, so an empty file and one with
// unversioned tables look the same here and both start at script 1. A failed read gives nothing
// instead of 0, as 0 would make migrate run every script.
std::optional<int> read_version(const Database& database) {
    auto statement = Statement::prepare(database, "PRAGMA user_version;");
    if (!statement || statement->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    // The statement is local and ends with this return, so no open read is left behind when
    // migrate begins its transaction.
    return statement->column_int(0);
}

}  // namespace

// A view of the static array, valid for the whole run of the program; index 0 holds script 1. The
// scripts do not set user_version themselves, so a caller that runs the first eight gets the
// schema of version 8 but has to record that number on its own.
std::span<const char* const> migration_steps() {
    // Order inside a script matters too. In 9 the conversation is renamed before the message,
    // because its subquery finds the old client_msg_no only while that row still has imported = 1;
    // an imported copy with id 700 then takes the arriving number, and the insert meets a row
    // under its own key. In 6 the clearing hangs on INSERT into history_boundaries alone:
    // through_seq 50 removes sequence numbers 1 to 50 and keeps rows at 0, while a plain UPDATE of
    // a boundary would clear nothing.
    return kSteps;
}

// True means that the file is at kSchemaVersion or above it. On false the caller cannot count on
// the current tables and triggers being there.
bool migrate(Database& database) {
    const auto before = read_version(database);
    if (!before) {
        return false;
    }
    // Spares an up-to-date file the write transaction on every start. A file with a higher number,
    // say 28, also passes and is left untouched; there is no way down.
    if (*before >= kSchemaVersion) {
        return true;
    }
    ImmediateTransaction transaction(database);
    if (!transaction.active()) {
        return false;
    }
    // Another connection may have upgraded the file between the first read and the start of this
    // transaction. If both saw 20 and the other one committed 27, this read returns 27 and the
    // loop is skipped; going by the first value would run script 21 again and fail on a column
    // that already exists.
    const auto version = read_version(database);
    if (!version) {
        return false;
    }
    // A file at 15 starts with script 16, a new one at 0 with script 1, and -3 is raised to 0 and
    // starts with 1 as well.
    if (*version < kSchemaVersion) {
        // A negative version (set by hand) is below every step.
        for (int step = std::max(*version, 0) + 1; step <= kSchemaVersion; ++step) {
            // Script numbers count from 1 and the array from 0, so 16 is kSteps[15]. Scripts also
            // meet filled tables: SQLite accepts an added NOT NULL column only with a default, and
            // 22 gives the cached images their id as access order before its trigger relies on
            // that table. Afterwards an insert keeps at most eight images, latest access first,
            // while their running size stays within 67108864 bytes: three of 30000000 bytes add up
            // to 30, 60 and 90 million, so the third is deleted.
            if (!database.exec(kSteps[step - 1])) {
                // Leaves without a commit. SQLite holds schema changes and user_version in the
                // same transaction, so tables of the scripts that did succeed must not outlive it
                // under the old number.
                return false;
            }
        }
        const std::string set_version =
            "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
        if (!database.exec(set_version.c_str())) {
            return false;
        }
    }
    // Also reached when the second read found nothing to do, which ends the transaction without a
    // change. The upgrade counts only once this succeeds, so its result is the result of migrate.
    return transaction.commit();
}

}  // namespace qv::im::store
