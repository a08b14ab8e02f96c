// Opening stores: the schema a new store gets, the protection mode fixed on first use, and the
// ways an open fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "store/statement.hpp"
#include "store/store.hpp"
#include "store_test_support.hpp"
#include "testing/file_modes.hpp"

namespace qv::im::store {
namespace {

using testing::RawDb;
using testing::StoreDir;

// The objects of schema version 27, with the columns of every table in order.
const std::map<std::string, std::vector<std::string>> kTables = {
    {"channels", {"channel_id", "channel_type", "name", "avatar", "mute", "extra_json"}},
    {"messages",
     {"channel_id", "channel_type", "client_msg_no", "message_id", "message_seq", "from_uid",
      "content_type", "content_json", "timestamp", "status", "revoked", "revoker", "edited",
      "content_edited", "deleted", "readed", "readed_count", "imported"}},
    {"conversations",
     {"channel_id", "channel_type", "unread", "last_client_msg_no", "last_message_seq",
      "last_timestamp", "last_content_json", "snapshot_position", "snapshot_title",
      "snapshot_preview", "snapshot_pinned", "snapshot_muted", "snapshot_timestamp", "sync_version",
      "unread_last_seq", "unread_read_to"}},
    {"channel_members",
     {"channel_id", "channel_type", "uid", "name", "avatar", "role", "extra_json"}},
    {"reminders",
     {"reminder_id", "channel_id", "channel_type", "reminder_type", "message_seq", "uid", "text",
      "done", "data_json"}},
    {"reactions",
     {"message_id", "channel_id", "channel_type", "uid", "emoji", "timestamp", "deleted",
      "server_seq"}},
    {"history_boundaries", {"channel_id", "channel_type", "through_seq"}},
    {"storage_settings", {"id", "protect_content"}},
    {"hidden_messages", {"channel_id", "channel_type", "message_id"}},
    {"outbox",
     {"id", "channel_id", "channel_type", "content_json", "state", "failed", "wire_client_msg_no"}},
    {"legacy_outbox_imports", {"id"}},
    {"original_images", {"id", "cache_key", "data"}},
    {"original_image_access", {"cache_key", "access_order"}},
    {"pending_read_receipts", {"channel_id", "channel_type", "message_id", "read_count"}},
    {"conversation_sync_ack", {"uid", "device_uuid", "cmd_version"}},
    {"pending_conversation_drafts", {"channel_id", "channel_type", "draft"}},
    {"outgoing_read_reports", {"channel_id", "channel_type", "message_id", "message_seq"}},
    {"reaction_sync_cursors", {"channel_id", "channel_type", "server_seq"}},
    {"pending_unread_clears", {"channel_id", "channel_type", "read_through"}},
};
// Names only: what each index covers isn't compared against this list, just that exactly these
// exist. The indexes SQLite builds by itself for UNIQUE and PRIMARY KEY constraints don't belong
// here, because `names_of` filters them out.
const std::set<std::string> kIndexes = {
    "idx_messages_channel_seq",        "idx_conversations_time",    "idx_members_channel",
    "idx_reminders_channel_done",      "idx_reactions_message",     "idx_imported_message_id",
    "idx_messages_channel_message_id", "outbox_wire_client_msg_no",
};
const std::set<std::string> kTriggers = {
    "apply_history_boundary",     "ignore_cleared_message",      "reconcile_imported_message",
    "apply_hidden_message",       "ignore_hidden_message",       "original_images_limit",
    "pending_read_receipt_merge", "pending_read_receipt_insert", "pending_read_receipt_update",
};

// Collects the names of one kind of schema object, as a set so that creation order plays no part.
// The `sqlite_autoindex_%` filter drops the indexes SQLite names by itself.
std::set<std::string> names_of(RawDb& db, const std::string& type) {
    auto rows = db.column("SELECT name FROM sqlite_master WHERE type = '" + type +
                          "' AND name NOT LIKE 'sqlite_autoindex_%'");
    return {rows.begin(), rows.end()};
}

// Compares through a raw connection, so the check rests on what is in the file and not on what the
// library reports. `ORDER BY cid` returns columns in table order, so a vector in `kTables` with
// the right names in another order fails. EXPECT rather than ASSERT lets one run list every
// difference.
void expect_current_schema(RawDb& db) {
    std::set<std::string> tables;
    for (const auto& [name, columns] : kTables) {
        tables.insert(name);
        EXPECT_EQ(db.column("SELECT name FROM pragma_table_info('" + name + "') ORDER BY cid"),
                  columns)
            << name;
    }
    tables.insert("sqlite_sequence");  // AUTOINCREMENT of outbox and original_images
    // Equality of whole sets: a table, index or trigger that is extra fails just as a missing one
    // does, so a schema change has to be entered in the lists above and in the version below.
    EXPECT_EQ(names_of(db, "table"), tables);
    EXPECT_EQ(names_of(db, "index"), kIndexes);
    EXPECT_EQ(names_of(db, "trigger"), kTriggers);
    EXPECT_EQ(names_of(db, "view"), std::set<std::string>{});
    EXPECT_EQ(db.number("PRAGMA user_version"), 27);
}

TEST(StoreOpen, NewStoresGetTheWholeSchemaAndReopeningChangesNothing) {
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect ? "protected" : "plain");
        StoreDir dir;
        const auto path = dir.file("store.sqlite3");
        {
            Store store;
            ASSERT_TRUE(store.open(path, protect).has_value());
        }
        // Declared outside the blocks so the first schema survives until the file has been
        // reopened by the library and read again.
        std::vector<std::string> schema;
        {
            RawDb db(path);
            expect_current_schema(db);
            EXPECT_EQ(db.number("SELECT protect_content FROM storage_settings WHERE id = 1"),
                      protect ? 1 : 0);
            // WAL mode is recorded in the database file, which is why a connection that never
            // asked for it still reports it.
            EXPECT_EQ(db.text("PRAGMA journal_mode"), "wal");
            schema = db.schema();
        }
        {
            Store store;
            ASSERT_TRUE(store.open(path, protect).has_value());
        }
        RawDb db(path);
        EXPECT_EQ(db.schema(), schema);
        // A second open must find the settings row and not add another.
        EXPECT_EQ(db.number("SELECT count(*) FROM storage_settings"), 1);
    }
}

TEST(StoreOpen, InMemoryStoresOpenInBothModes) {
    // Nothing is stored in this folder by name; it is here because its constructor sets the data
    // home, which has to happen before a protected store opens.
    StoreDir dir;
    for (bool protect : {false, true}) {
        Store store;
        ASSERT_TRUE(store.open(":memory:", protect).has_value());
        // Read through the store's own connection, since another connection to `:memory:` would
        // get a separate, empty database. For the same reason the two modes can't conflict here.
        auto version = Statement::prepare(store.database(), "PRAGMA user_version;");
        ASSERT_TRUE(version && version->step() == SQLITE_ROW);
        EXPECT_EQ(version->column_int(0), 27);
    }
}

TEST(StoreOpen, ProtectionModeIsFixedByTheFirstOpen) {
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first protected" : "first plain");
        // A new folder for each round, so that the open below really is the first one for its
        // file.
        StoreDir dir;
        const auto path = dir.file("store.sqlite3");
        {
            Store store;
            ASSERT_TRUE(store.open(path, first).has_value());
        }
        Store other;
        auto refused = other.open(path, !first);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), OpenError::other);
        EXPECT_EQ(other.database().handle(), nullptr) << "a failed open keeps no connection";
        // The refused open must not have altered the recorded mode: with `first` true, opening
        // plain fails, opening protected still works, and the stored value stays 1.
        Store same;
        EXPECT_TRUE(same.open(path, first).has_value());
        RawDb db(path);
        // There is no WHERE on purpose of the check: `number` also fails unless exactly one row
        // comes back.
        EXPECT_EQ(db.number("SELECT protect_content FROM storage_settings"), first ? 1 : 0);
    }
}

TEST(StoreOpen, FailuresMapToTheirCauses) {
    StoreDir dir;
    const auto missing_folder = dir.file("no/such/folder/store.sqlite3");
    const auto not_a_database = dir.file("notes.txt");
    // The temporary stream closes at the end of this statement, so all 4096 bytes are in the file
    // before any store opens it.
    std::ofstream(not_a_database) << std::string(4096, 'n');

    struct Case {
        std::string path;
        OpenError error;
    };
    // SQLite creates a missing file but not missing folders, so the first path fails at the open
    // itself. It reads a file's content only when a statement needs it, so the text file opens and
    // is rejected later, during the schema step.
    for (const auto& c : {Case{missing_folder, OpenError::cannot_open},
                          Case{not_a_database, OpenError::schema_upgrade_failed}}) {
        for (bool protect : {false, true}) {
            Store store;
            auto opened = store.open(c.path, protect);
            ASSERT_FALSE(opened.has_value()) << c.path;
            EXPECT_EQ(opened.error(), c.error) << c.path;
            EXPECT_EQ(store.database().handle(), nullptr);
        }
    }
    // The failed opens must leave a foreign file byte for byte as it was.
    std::ifstream in(not_a_database);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, 'n'));
}

TEST(StoreOpen, TheFileAndItsLogsAreOnlyTheUsersWhateverTheUmask) {
    using mirvok::testing::mode_of;
    StoreDir dir;
    // With umask 022 a file created as 0666 ends up 0644, so the 0600 expected below can't come
    // from the umask.
    const mirvok::testing::ScopedUmask umask(022);
    const auto path = dir.file("store.sqlite3");
    const std::vector<std::string> files{path, path + "-wal", path + "-shm"};
    {
        Store store;
        ASSERT_TRUE(store.open(path, false).has_value());
        for (const std::string& file : files) {
            EXPECT_EQ(mode_of(file), 0600) << file;  // the logs exist while it is open
        }
    }
    // What an older version left, readable by all, is tightened.
    RawDb holder(path);  // keeps the logs while it lives
    // The logs went away when the store, the last connection, closed. This write brings them back,
    // so there are three files whose modes can be loosened.
    holder.must("CREATE TABLE keep_logs (x); INSERT INTO keep_logs VALUES (1);");
    for (const std::string& file : files) {
        std::filesystem::permissions(file, static_cast<std::filesystem::perms>(0644));
    }
    Store store;
    ASSERT_TRUE(store.open(path, false).has_value());
    for (const std::string& file : files) {
        EXPECT_EQ(mode_of(file), 0600) << file;
    }
}

TEST(StoreOpen, LockedNewFileFailsTheUpgradeAfterTheBusyTimeout) {
    StoreDir dir;
    const auto path = dir.file("store.sqlite3");
    RawDb holder(path);
    // The exclusive lock keeps the store from reading or writing the new file. The table is
    // created inside the transaction, so the rollback below removes it again and leaves an empty
    // database.
    holder.must("BEGIN EXCLUSIVE; CREATE TABLE t (x);");
    Store store;
    auto opened = store.open(path, false);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), OpenError::schema_upgrade_failed);
    holder.must("ROLLBACK;");
    // The same object is opened again, so a failed open must leave it usable.
    EXPECT_TRUE(store.open(path, false).has_value());
}

// Names that SQLite would read as URIs are plain file names here.
TEST(StoreOpen, RelativePathsNeverReadAsUris) {
    StoreDir dir;
    const auto cwd = std::filesystem::current_path();
    // The name has to begin with `file:` to look like a URI, which an absolute path never does, so
    // the test moves into the folder.
    std::filesystem::current_path(dir.path());
    {
        Store store;
        // EXPECT matters here: an ASSERT would return before the working directory is restored,
        // leaving later tests in a folder that belongs to this one.
        EXPECT_TRUE(store.open("file:store.sqlite3?mode=memory", false).has_value());
    }
    std::filesystem::current_path(cwd);
    // Read as a URI, `mode=memory` would have given an in-memory database and no file. The file
    // must exist under the whole text, query part included.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "file:store.sqlite3?mode=memory"));
}

}  // namespace
}  // namespace qv::im::store
