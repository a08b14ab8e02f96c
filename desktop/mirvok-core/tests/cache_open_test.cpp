/*
 * Opens the cache in the states a start can find it in: no folder, an existing file, an older
 * schema, loose file modes, or several processes at once. Each test then reads the outcome back
 * with plain SQL or from the file system. kSchema is the reference for what an opening must
 * create, and schema_in_order reads the same list from a database. The trigger rules run as a
 * table of SQL scripts on in-memory databases, judged by the rows left in the two marker tables
 * and in message_v1.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "cache_test_support.hpp"
#include "testing/file_modes.hpp"
#include "testing/processes_together.hpp"

namespace mirvok::core::cache::test {
namespace {

namespace fs = std::filesystem;

// The schema in creation order.
const std::vector<std::string> kSchema = {
    "table|conversation_v1",
    "table|avatar_v1",
    "table|sdk_conversation_current",
    "table|unread_snapshot_v1",
    "trigger|sdk_conversation_insert",
    "trigger|sdk_conversation_update",
    "trigger|sdk_conversation_delete",
    "table|message_v1",
    "index|message_v1_history",
    "table|sdk_history_dirty",
    "table|pending_stream_end",
    "trigger|sdk_history_message_insert",
    "trigger|sdk_history_message_update",
    "table|history_clear_v1",
    "table|disbanded_group_v1",
    "table|group_status_baseline_v1",
    "table|original_image_v1",
    "table|packet_issue_v1",
    "table|claimed_red_packet_v1",
    "table|message_delete_v1",
    "trigger|sdk_history_message_delete",
    "trigger|sdk_history_clear_insert",
    "trigger|sdk_history_clear_update",
    "trigger|message_v1_ignore_deleted",
};

// Rows of sqlite_master get rising rowids, so this is the order of creation. The indexes SQLite
// makes itself for primary keys are left out, as kSchema does not list them.
std::vector<std::string> schema_in_order(Connection& db) {
    return CacheTest::rows(db,
                           "SELECT type, name FROM sqlite_master "
                           "WHERE name NOT LIKE 'sqlite_autoindex%' ORDER BY rowid");
}

// Gives the columns in table order. ALTER TABLE adds a column at the end, so for an old file the
// order also shows the order of the migrations. The name is pasted into the SQL, so pass fixed
// table names.
std::vector<std::string> columns(Connection& db, const std::string& table) {
    return CacheTest::rows(db, "SELECT name FROM pragma_table_info('" + table + "')");
}

TEST_F(CacheTest, NewDirectoryIsCreatedWithTheWholeSchema) {
    // The folder must be missing beforehand, or the test could not show that opening creates it.
    ASSERT_FALSE(fs::exists(temp_.path() / "home"));
    CacheDb db = open("server-1", "alice");
    EXPECT_EQ(db.server, "server-1");
    EXPECT_EQ(db.account, "alice");
    EXPECT_FALSE(db.legacy_wal_busy);
    EXPECT_TRUE(fs::is_regular_file(cache_path()));
    EXPECT_EQ(schema_in_order(db.connection), kSchema);
    EXPECT_EQ(rows(db.connection, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(columns(db.connection, "conversation_v1"),
              (std::vector<std::string>{"server", "account", "channel", "kind", "title", "preview",
                                        "unread", "position", "pinned", "muted",
                                        "preview_message_id", "last_activity_at"}));
    // A new file ends in sent_at, edited, bot_keyboard, while a migrated one ends in bot_keyboard,
    // sent_at, edited. Statements on message_v1 must therefore name their columns and not count on
    // positions.
    EXPECT_EQ(
        columns(db.connection, "message_v1"),
        (std::vector<std::string>{"server", "account", "channel", "kind", "id", "seq", "sender",
                                  "body", "attachment", "group_invite", "content_type", "detail",
                                  "sent_at", "edited", "bot_keyboard"}));
    // The number of table entries in kSchema; a new table changes both.
    EXPECT_EQ(rows(db.connection, "SELECT count(*) FROM sqlite_master WHERE type='table'"),
              std::vector<std::string>{"14"});

    // The same schema on an in-memory database, where there is no file and no old cache.
    auto memory = open_database_at(":memory:", "s", "a");
    ASSERT_TRUE(memory) << memory.error();
    EXPECT_EQ(schema_in_order(memory->connection), kSchema);
}

TEST_F(CacheTest, TheDataFolderAndTheCacheFilesAreOnlyTheUsersWhateverTheUmask) {
    using testing::mode_of;
    // Under 022 a plain creation would give 0755 for the folder and 0644 for files, so 0700 and
    // 0600 can come only from modes set on purpose.
    const testing::ScopedUmask umask(022);
    const std::vector<std::string> cache_files{cache_path(), cache_path() + "-wal",
                                               cache_path() + "-shm"};
    {
        CacheDb db = open();
        EXPECT_EQ(mode_of(data_dir()), 0700);
        for (const std::string& file : cache_files) {
            EXPECT_EQ(mode_of(file), 0600) << file;  // the log files exist while it is open
        }
    }
    // What an older version left: everything readable by all, the old cache too (as a copy of
    // this one, which has the old tables).
    fs::copy_file(cache_path(), legacy_path());
    // From here on everything already exists with loose modes, so the next opening must tighten
    // what it finds as well as what it creates.
    fs::permissions(data_dir(), static_cast<fs::perms>(0755));
    // SQLite removes the -wal and -shm files when the last connection closes, and the chmod below
    // would then have no files to change.
    Connection holder = raw(cache_path());  // keeps the logs while it lives
    run(holder, "CREATE TABLE IF NOT EXISTS keep_logs (x); INSERT INTO keep_logs VALUES (1)");
    for (const std::string& file : cache_files) {
        fs::permissions(file, static_cast<fs::perms>(0644));
    }
    // The old cache is not the file being opened, yet its mode must be tightened by the same
    // opening.
    fs::permissions(legacy_path(), static_cast<fs::perms>(0644));
    {
        CacheDb db = open();
        EXPECT_EQ(mode_of(data_dir()), 0700);
        for (const std::string& file : cache_files) {
            EXPECT_EQ(mode_of(file), 0600) << file;
        }
        EXPECT_EQ(mode_of(legacy_path()), 0600);
    }
}

TEST_F(CacheTest, WithoutADataDirectoryNothingIsTouched) {
    // Without either variable there is no folder to derive a path from. The opening must fail with
    // its own text and not fall back to some other place.
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::ScopedEnv no_home("HOME", std::nullopt);
    auto db = open_database("s", "a");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "无法定位用户数据目录");
    EXPECT_FALSE(fs::exists(temp_.path() / "home"));
}

TEST_F(CacheTest, ADirectoryThatCannotBeMadeFailsWithTheSystemsText) {
    { std::ofstream(temp_.path() / "home") << "a file where the folder should be"; }
    auto db = open_database("s", "a");
    ASSERT_FALSE(db);
    // "home" is a regular file here, so no folder can be made under it. The expected text is taken
    // from the standard library because its wording belongs to the system.
    EXPECT_EQ(db.error(), std::make_error_code(std::errc::not_a_directory).message());
}

TEST_F(CacheTest, SecondOpeningRewritesOnlyTheHistoryTriggers) {
    // Sorted by name, because a trigger that is dropped and created again moves to a new rowid.
    // With rootpage and sql in the row, a rebuilt or altered table would show.
    const std::string all =
        "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master "
        "ORDER BY type, name";
    std::vector<std::string> first;
    {
        CacheDb db = open();
        // The clear also fires its trigger, which leaves a row in sdk_history_dirty. The second
        // opening must keep that row too.
        run(db.connection,
            "INSERT INTO history_clear_v1 VALUES ('s','a','c',1,5);"
            "INSERT INTO sdk_conversation_current VALUES ('s','a');");
        first = rows(db.connection, all);
    }
    {
        CacheDb db = open();
        EXPECT_EQ(rows(db.connection, all), first);
        EXPECT_EQ(rows(db.connection, "SELECT * FROM history_clear_v1"),
                  std::vector<std::string>{"s|a|c|1|5"});
        // The last column is the empty message id, with which a clear is listed. One row also
        // shows that recreating the triggers listed nothing again.
        EXPECT_EQ(rows(db.connection, "SELECT * FROM sdk_history_dirty"),
                  std::vector<std::string>{"s|a|c|1|"});
        // Older definitions: one of the five history triggers, and one of the others.
        run(db.connection,
            "DROP TRIGGER sdk_history_clear_update;"
            "CREATE TRIGGER sdk_history_clear_update AFTER UPDATE ON history_clear_v1 BEGIN "
            "SELECT 1; END;"
            "DROP TRIGGER sdk_conversation_delete;"
            "CREATE TRIGGER sdk_conversation_delete AFTER DELETE ON conversation_v1 BEGIN "
            "SELECT 2; END;");
    }
    CacheDb db = open();
    const auto sql_of = [&](const std::string& name) {
        return rows(db.connection, "SELECT sql FROM sqlite_master WHERE name='" + name + "'");
    };
    // This trigger keeps its old body, so a new definition of it in the schema does not reach
    // files that already have one. Such a change needs a step of its own.
    EXPECT_EQ(sql_of("sdk_conversation_delete").at(0),
              "CREATE TRIGGER sdk_conversation_delete AFTER DELETE ON conversation_v1 BEGIN "
              "SELECT 2; END");
    const std::string replaced = sql_of("sdk_history_clear_update").at(0);
    EXPECT_NE(replaced.find("INSERT INTO sdk_history_dirty"), std::string::npos) << replaced;
}

TEST_F(CacheTest, OnlyAbsolutePathsAndMemoryAreOpened) {
    // The working directory belongs to the whole process, so it is kept here and put back before
    // the test ends.
    const fs::path before = fs::current_path();
    fs::create_directories(temp_.path() / "cwd");
    // An empty folder, so a relative path opened by mistake would leave a file behind that the
    // is_empty check finds.
    fs::current_path(temp_.path() / "cwd");
    // URI forms are refused too, even those naming a memory database; just the plain ":memory:" is
    // taken. The last path is absolute, but its folder is missing.
    for (const std::string& path : std::vector<std::string>{
             "chat.db", "file:chat.db", "file:chat.db?mode=memory", "file::memory:", "", "sub/x.db",
             (temp_.path() / "missing" / "x.db").string()}) {
        auto db = open_database_at(path, "s", "a");
        ASSERT_FALSE(db) << path;
        EXPECT_EQ(db.error(), "unable to open database file") << path;
    }
    EXPECT_TRUE(fs::is_empty(temp_.path() / "cwd"));
    fs::current_path(before);
    // open_database_at does not create parent folders, unlike open_database, which makes its data
    // folder.
    EXPECT_FALSE(fs::exists(temp_.path() / "missing"));
}

// One older layout: sql builds and fills it, and the vectors hold what must be there after the
// opening, not what the old file had.
struct OldSchema {
    const char* name;
    const char* sql;
    std::vector<std::string> conversation_columns;
    std::vector<std::string> message_columns;
    std::vector<std::string> message_rows;  // id, content_type, edited, sent_at, body's type
};

TEST_F(CacheTest, OlderFilesGainTheMissingColumnsInMigrationOrder) {
    // The first layout lacks every later column, so its message gets the defaults: type 0, edited
    // 0, no time. The second already has some of them, and its type 9 and preview id must survive
    // while only the missing columns are added.
    const OldSchema cases[] = {
        {"first version",
         "CREATE TABLE conversation_v1 (server TEXT NOT NULL, account TEXT NOT NULL, "
         "channel TEXT NOT NULL, kind INTEGER NOT NULL, title BLOB NOT NULL, preview BLOB NOT "
         "NULL, "
         "unread INTEGER NOT NULL, position INTEGER NOT NULL, "
         "PRIMARY KEY (server, account, channel, kind));"
         "CREATE TABLE message_v1 (server TEXT NOT NULL, account TEXT NOT NULL, "
         "channel TEXT NOT NULL, kind INTEGER NOT NULL, id TEXT NOT NULL, seq INTEGER NOT NULL, "
         "sender TEXT NOT NULL, body BLOB NOT NULL, PRIMARY KEY (server, account, channel, kind, "
         "id));"
         "INSERT INTO conversation_v1 VALUES ('s','a','c',1,x'01',x'02',3,0);"
         "INSERT INTO message_v1 VALUES ('s','a','c',1,'m1',7,'u',x'03');",
         {"server", "account", "channel", "kind", "title", "preview", "unread", "position",
          "pinned", "muted", "preview_message_id", "last_activity_at"},
         {"server", "account", "channel", "kind", "id", "seq", "sender", "body", "attachment",
          "group_invite", "content_type", "detail", "bot_keyboard", "sent_at", "edited"},
         {"m1|0|0|NULL|blob"}},
        {"before keyboards, times and edits",
         "CREATE TABLE conversation_v1 (server TEXT NOT NULL, account TEXT NOT NULL, "
         "channel TEXT NOT NULL, kind INTEGER NOT NULL, title BLOB NOT NULL, preview BLOB NOT "
         "NULL, "
         "unread INTEGER NOT NULL, position INTEGER NOT NULL, pinned INTEGER NOT NULL DEFAULT 0, "
         "muted INTEGER NOT NULL DEFAULT 0, preview_message_id TEXT, "
         "PRIMARY KEY (server, account, channel, kind));"
         "CREATE TABLE message_v1 (server TEXT NOT NULL, account TEXT NOT NULL, "
         "channel TEXT NOT NULL, kind INTEGER NOT NULL, id TEXT NOT NULL, seq INTEGER NOT NULL, "
         "sender TEXT NOT NULL, body BLOB NOT NULL, attachment BLOB, group_invite BLOB, "
         "content_type INTEGER NOT NULL DEFAULT 0, detail BLOB, "
         "PRIMARY KEY (server, account, channel, kind, id));"
         "INSERT INTO conversation_v1 VALUES ('s','a','c',1,x'01',x'02',3,0,1,1,'m2');"
         "INSERT INTO message_v1 VALUES ('s','a','c',1,'m2',7,'u',x'03',NULL,NULL,9,NULL);",
         {"server", "account", "channel", "kind", "title", "preview", "unread", "position",
          "pinned", "muted", "preview_message_id", "last_activity_at"},
         {"server", "account", "channel", "kind", "id", "seq", "sender", "body", "attachment",
          "group_invite", "content_type", "detail", "bot_keyboard", "sent_at", "edited"},
         {"m2|9|0|NULL|blob"}},
    };
    for (const OldSchema& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a folder with nothing but its own old file, or the log or tables of the
        // previous case would mix in.
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        {
            // The inner block closes this connection before the cache is opened, so the opening
            // finds a finished file at rest.
            Connection old = raw(cache_path());
            run(old, c.sql);
        }
        CacheDb db = open();
        EXPECT_EQ(columns(db.connection, "conversation_v1"), c.conversation_columns);
        EXPECT_EQ(columns(db.connection, "message_v1"), c.message_columns);
        // The body is a single raw byte and not sealed text, so the row is read with plain SQL and
        // just the type of its body is compared.
        EXPECT_EQ(rows(db.connection,
                       "SELECT id, content_type, edited, sent_at, typeof(body) "
                       "FROM message_v1"),
                  c.message_rows);
        // The two layouts differ in pinned: 0 by default in the first, 1 stored in the second. The
        // IN test accepts both and still fails on NULL.
        EXPECT_EQ(rows(db.connection,
                       "SELECT unread, pinned IN (0, 1), last_activity_at "
                       "FROM conversation_v1"),
                  std::vector<std::string>{"3|1|NULL"});
        // Just the number is compared. The old files made conversation_v1 and message_v1 first, so
        // their creation order cannot match kSchema.
        EXPECT_EQ(schema_in_order(db.connection).size(), kSchema.size());
    }
}

// The three lists are the full content of their tables after sql has run; an empty list means the
// table must be empty.
struct TriggerCase {
    const char* name;
    std::string sql;
    std::vector<std::string> dirty;     // sdk_history_dirty rows
    std::vector<std::string> current;   // sdk_conversation_current rows
    std::vector<std::string> messages;  // message_v1 ids
};

// Each of these scripts ends in a semicolon, so they can be joined in any order.
constexpr const char* kConversation =
    "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,unread,position) "
    "VALUES ('s','a','c',1,x'00',x'00',0,0);";
// Three marks: 'a' is the account the scripts change, 'b' the one a row is moved to, and 'z' is
// touched by none of them and must stay.
constexpr const char* kCurrentRows =
    "INSERT INTO sdk_conversation_current VALUES ('s','a'),('s','b'),('s','z');";
constexpr const char* kMessage =
    "INSERT INTO message_v1 (server,account,channel,kind,id,seq,sender,body) "
    "VALUES ('s','a','c',1,'m1',1,'u',x'00');";

TEST_F(CacheTest, TriggerRules) {
    // Copied into std::string because two string literals cannot be joined with +.
    const std::string conversation = kConversation, current = kCurrentRows, message = kMessage;
    // Setup fires triggers as well, so its traces must not count. The update and delete cases
    // insert the conversation before the marks, and several message cases empty sdk_history_dirty
    // first. Cutting after 6 characters splits off "INSERT", which turns the script into INSERT OR
    // REPLACE; that and the UPDATE then hit one key and leave one listing.
    const TriggerCase cases[] = {
        {"conversation insert clears its account's mark",
         (current + kConversation),
         {},
         {"s|b", "s|z"},
         {}},
        {"conversation update clears the account's mark",
         (conversation + current + "UPDATE conversation_v1 SET unread=1;"),
         {},
         {"s|b", "s|z"},
         {}},
        {"a row moved to another account clears both marks",
         (conversation + current + "UPDATE conversation_v1 SET account='b';"),
         {},
         {"s|z"},
         {}},
        {"conversation delete clears the mark",
         (conversation + current + "DELETE FROM conversation_v1;"),
         {},
         {"s|b", "s|z"},
         {}},
        {"a message change is listed once",
         (message + "DELETE FROM sdk_history_dirty;" + message.substr(0, 6) + " OR REPLACE" +
          message.substr(6) + "UPDATE message_v1 SET seq=2;"),
         {"s|a|c|1|m1"},
         {},
         {"m1"}},
        {"an update lists the row's new key",
         (message + "DELETE FROM sdk_history_dirty; UPDATE message_v1 SET channel='d';"),
         {"s|a|d|1|m1"},
         {},
         {"m1"}},
        {"a local delete is listed",
         "INSERT INTO message_delete_v1 VALUES ('s','a','c',1,'m9');",
         {"s|a|c|1|m9"},
         {},
         {}},
        {"an insert of a locally deleted id is skipped without a listing",
         (std::string("INSERT INTO message_delete_v1 VALUES ('s','a','c',1,'m1');"
                      "DELETE FROM sdk_history_dirty;") +
          message),
         {},
         {},
         {}},
        {"the same id in another conversation is not skipped",
         (std::string("INSERT INTO message_delete_v1 VALUES ('s','a','c',2,'m1');"
                      "DELETE FROM sdk_history_dirty;") +
          message),
         {"s|a|c|1|m1"},
         {},
         {"m1"}},
        {"a history clear is listed with the empty id, once",
         "INSERT INTO history_clear_v1 VALUES ('s','a','c',2,5);"
         "UPDATE history_clear_v1 SET through_seq=9;",
         {"s|a|c|2|"},
         {},
         {}},
        {"an updated clear is listed again after a flush",
         "INSERT INTO history_clear_v1 VALUES ('s','a','c',2,5); DELETE FROM sdk_history_dirty;"
         "UPDATE history_clear_v1 SET through_seq=9;",
         {"s|a|c|2|"},
         {},
         {}},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new in-memory database for each case, so no marks or listings carry over.
        auto db = open_database_at(":memory:", "s", "a");
        ASSERT_TRUE(db);
        run(db->connection, c.sql);
        // Sorted by all five columns, so the result does not depend on the order in which the
        // triggers wrote.
        EXPECT_EQ(rows(db->connection, "SELECT * FROM sdk_history_dirty ORDER BY 1,2,3,4,5"),
                  c.dirty);
        EXPECT_EQ(rows(db->connection, "SELECT * FROM sdk_conversation_current ORDER BY 1,2"),
                  c.current);
        // Shows whether an insert was skipped: for a locally deleted id no row may appear, and no
        // error either, as run has already passed.
        EXPECT_EQ(rows(db->connection, "SELECT id FROM message_v1 ORDER BY id"), c.messages);
    }
}

TEST_F(CacheTest, ProcessesOpeningANewDirectoryAtOnceAllSucceed) {
    // The accounts differ but the data folder is the same, so all six race to create one file and
    // its schema. Each reports through its return value, 0 for an opened cache.
    const std::vector<int> statuses = testing::run_processes_together(6, [](int i) {
        auto db = open_database("s", "account-" + std::to_string(i));
        return db ? 0 : 1;
    });
    EXPECT_EQ(statuses, std::vector<int>(6, 0));
    // Opened once more to look at what the race left behind.
    CacheDb db = open();
    // Each opening recreated the history triggers, so only the set is compared.
    auto schema = schema_in_order(db.connection), expected = kSchema;
    // Sorting leaves duplicates in place, so an object missing or listed twice still fails the
    // comparison.
    std::sort(schema.begin(), schema.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(schema, expected);
}

}  // namespace
}  // namespace mirvok::core::cache::test
