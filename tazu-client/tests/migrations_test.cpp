// Upgrading stores written at older schema versions, and what happens when an upgrade cannot run.
#include <gtest/gtest.h>

#include "store/migrations.hpp"
#include "store/store.hpp"
#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::RawDb;
using testing::StoreDir;

// Builds a file at `version` from the upgrade steps themselves, as a release of that version
// left it.
void build_at_version(const std::string& path, int version) {
    RawDb db(path);
    for (int step = 1; step <= version; ++step) {
        // Steps count from 1 and the array from 0, so step 1 is element 0.
        db.must(migration_steps()[step - 1]);
    }
    db.must("PRAGMA user_version = " + std::to_string(version));
}

// Gives the schema that every upgraded file must end up with, read from a store that never had an
// older version.
std::vector<std::string> fresh_schema(const StoreDir& dir) {
    const auto path = dir.file("fresh.sqlite3");
    {
        // The inner block closes the store before the file is read through a separate connection.
        Store store;
        EXPECT_TRUE(store.open(path, false).has_value());
    }
    RawDb db(path);
    return db.schema();
}

TEST(Migrations, EveryOlderVersionUpgradesToTheCurrentSchemaKeepingRows) {
    StoreDir dir;
    const auto current = fresh_schema(dir);
    // Each starting version gets a file of its own, so no run sees tables or rows left by another.
    for (int version = 1; version < kSchemaVersion; ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        const auto path = dir.file("v" + std::to_string(version) + ".sqlite3");
        build_at_version(path, version);
        {
            RawDb db(path);
            // Names only columns that the first version already had, so the same insert works at
            // every starting version.
            db.must(
                "INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, "
                "message_seq, content_json, status) VALUES ('g1', 2, 'c1', 77, 5, '{\"a\":1}', 1);"
                "INSERT INTO conversations (channel_id, channel_type, unread, last_client_msg_no)"
                " VALUES ('g1', 2, 3, 'c1');"
                "INSERT INTO channels (channel_id, channel_type, name) VALUES ('g1', 2, 'team');");
        }
        {
            // A store that holds messages from before the mode was recorded stays plain; the
            // upgrade that ran before the mode check stays committed.
            Store store;
            auto refused = store.open(path, true);
            ASSERT_FALSE(refused.has_value());
            EXPECT_EQ(refused.error(), OpenError::other);
        }
        {
            RawDb db(path);
            EXPECT_EQ(db.number("PRAGMA user_version"), 27);
        }
        {
            // The refused open has already upgraded the file, so this one finds the current
            // version and only has to accept the plain mode.
            Store store;
            ASSERT_TRUE(store.open(path, false).has_value());
        }
        RawDb db(path);
        EXPECT_EQ(db.schema(), current);
        // Reads as g1, c1, 77, 5, the content, status 1 and four zeros for the flags that later
        // steps added. In SQL, joining with a null gives null, so the match also proves that these
        // columns were filled for old rows.
        EXPECT_EQ(db.text("SELECT channel_id || client_msg_no || message_id || message_seq || "
                          "content_json || status || revoked || deleted || readed || imported "
                          "FROM messages"),
                  "g1c1775{\"a\":1}10000");
        // Unread 3, last message c1, then 0 and 0 for the added numbers. The title may be null and
        // would turn the whole text into null, hence the coalesce.
        EXPECT_EQ(db.text("SELECT unread || last_client_msg_no || sync_version || "
                          "unread_last_seq || coalesce(snapshot_title, 'none') FROM conversations"),
                  "3c100none");
        EXPECT_EQ(db.text("SELECT name FROM channels"), "team");
        // The mode is now recorded as plain, which the file could not say before.
        EXPECT_EQ(db.number("SELECT protect_content FROM storage_settings"), 0);
    }
}

// Written by hand from the first release's definitions, independently of the upgrade code.
TEST(Migrations, FirstReleaseFileUpgrades) {
    StoreDir dir;
    const auto path = dir.file("v1.sqlite3");
    {
        RawDb db(path);
        // The other tests build old files from the upgrade steps, so a changed early step would
        // change their starting point as well. This fixed text would still expose such a change.
        db.must(R"(
            CREATE TABLE channels (channel_id TEXT NOT NULL, channel_type INTEGER NOT NULL,
                name TEXT NOT NULL DEFAULT '', avatar TEXT NOT NULL DEFAULT '',
                mute INTEGER NOT NULL DEFAULT 0, extra_json TEXT NOT NULL DEFAULT '',
                PRIMARY KEY (channel_id, channel_type));
            CREATE TABLE messages (channel_id TEXT NOT NULL, channel_type INTEGER NOT NULL,
                client_msg_no TEXT NOT NULL, message_id INTEGER NOT NULL DEFAULT 0,
                message_seq INTEGER NOT NULL DEFAULT 0, from_uid TEXT NOT NULL DEFAULT '',
                content_type INTEGER NOT NULL DEFAULT 0, content_json TEXT NOT NULL DEFAULT '',
                timestamp INTEGER NOT NULL DEFAULT 0, status INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY (channel_id, channel_type, client_msg_no));
            CREATE TABLE conversations (channel_id TEXT NOT NULL, channel_type INTEGER NOT NULL,
                unread INTEGER NOT NULL DEFAULT 0, last_client_msg_no TEXT NOT NULL DEFAULT '',
                last_message_seq INTEGER NOT NULL DEFAULT 0,
                last_timestamp INTEGER NOT NULL DEFAULT 0,
                last_content_json TEXT NOT NULL DEFAULT '',
                PRIMARY KEY (channel_id, channel_type));
            CREATE INDEX idx_messages_channel_seq ON messages (channel_id, channel_type, message_seq);
            CREATE INDEX idx_conversations_time ON conversations (last_timestamp DESC);
            INSERT INTO messages (channel_id, channel_type, client_msg_no, message_seq, from_uid)
                VALUES ('u1', 1, 'a', 1, 'u1'), ('u1', 1, 'b', 2, 'me');
            PRAGMA user_version = 1;)");
    }
    Store store;
    ASSERT_TRUE(store.open(path, false).has_value());
    RawDb db(path);
    EXPECT_EQ(db.number("PRAGMA user_version"), 27);
    // "au10" is client number a, sender u1 and count 0. The count column is not in the schema
    // above, so its 0 comes from the upgrade.
    EXPECT_EQ(db.column("SELECT client_msg_no || from_uid || readed_count FROM messages "
                        "ORDER BY message_seq"),
              (std::vector<std::string>{"au10", "bme0"}));
    // The hand-written schema has no triggers, so all nine were created by the upgrade.
    EXPECT_EQ(db.number("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 9);
}

TEST(Migrations, OnlyTheMissingStepsRun) {
    StoreDir dir;
    const auto path = dir.file("v26.sqlite3");
    build_at_version(path, 26);
    {
        RawDb db(path);
        db.must("DROP TABLE legacy_outbox_imports");  // step 13 must not run again
    }
    Store store;
    ASSERT_TRUE(store.open(path, false).has_value());
    RawDb db(path);
    EXPECT_EQ(db.number("SELECT count(*) FROM sqlite_master WHERE name = 'pending_unread_clears'"),
              1);
    // Had the upgrade started again from the first step, the dropped table would be back.
    EXPECT_EQ(db.number("SELECT count(*) FROM sqlite_master WHERE name = 'legacy_outbox_imports'"),
              0);
}

TEST(Migrations, AFailingStepRollsBackTheWholeUpgrade) {
    StoreDir dir;
    const auto path = dir.file("v20.sqlite3");
    // Version 20 leaves steps 21 and 22 to succeed before step 23 fails, so there is finished work
    // to roll back.
    build_at_version(path, 20);
    std::vector<std::string> before;
    {
        RawDb db(path);
        // Step 23 will meet a table that is already there.
        db.must("CREATE TABLE pending_conversation_drafts (x)");
        db.must(
            "INSERT INTO messages (channel_id, channel_type, client_msg_no) VALUES ('a',1,'m')");
        // Taken after the extra table was added, so the comparison at the end expects that table
        // to remain.
        before = db.schema();
    }
    Store store;
    auto opened = store.open(path, false);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), OpenError::schema_upgrade_failed);
    RawDb db(path);
    // The version must go back together with the schema. A higher number over the old tables would
    // make the next open skip steps that never took effect.
    EXPECT_EQ(db.number("PRAGMA user_version"), 20);
    EXPECT_EQ(db.schema(), before) << "steps 21 and 22 must be rolled back too";
    EXPECT_EQ(db.number("SELECT count(*) FROM messages"), 1);
}

// A file from a later version must open, but the store may not alter it: no lowered version, no
// repair of its tables.
TEST(Migrations, NewerVersionsAreLeftUntouched) {
    StoreDir dir;
    const auto path = dir.file("future.sqlite3");
    {
        Store store;
        ASSERT_TRUE(store.open(path, true).has_value());
    }
    std::vector<std::string> before;
    {
        RawDb db(path);
        // The dropped outbox shows that the open does not recreate tables it knows, and the added
        // table that it does not remove ones it does not know.
        db.must("PRAGMA user_version = 31; CREATE TABLE later_feature (x); DROP TABLE outbox;");
        before = db.schema();
    }
    Store store;
    ASSERT_TRUE(store.open(path, true).has_value());
    RawDb db(path);
    EXPECT_EQ(db.number("PRAGMA user_version"), 31);
    EXPECT_EQ(db.schema(), before);
}

}  // namespace
}  // namespace qv::im::store
