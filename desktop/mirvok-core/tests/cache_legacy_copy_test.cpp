/*
 * Tests how opening the cache moves one account's rows out of an older clear-text file into the
 * protected cache. Each table case prepares the cache, writes the old file over a raw connection,
 * may let a second connection get in the way, and then opens the database. The rows of both files
 * are compared, and after a second opening the raw bytes are searched for texts that must be gone.
 * The remaining tests give the copy values of the wrong type and a failing protection, where the
 * opening has to fail.
 */
#include <chrono>
#include <filesystem>

#include "cache_test_support.hpp"

namespace mirvok::core::cache::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The old cache with every column, holding its texts in the clear.
constexpr const char* kFullOldSchema =
    "CREATE TABLE conversation_v1 (server TEXT, account TEXT, channel TEXT, kind INTEGER, "
    "title TEXT, preview TEXT, unread INTEGER, position INTEGER, pinned INTEGER, muted INTEGER, "
    "preview_message_id TEXT, last_activity_at INTEGER, PRIMARY KEY (server, account, channel, "
    "kind));"
    "CREATE TABLE message_v1 (server TEXT, account TEXT, channel TEXT, kind INTEGER, id TEXT, "
    "seq INTEGER, sender TEXT, body TEXT, attachment TEXT, group_invite TEXT, "
    "content_type INTEGER, detail TEXT, sent_at INTEGER, edited INTEGER, "
    "PRIMARY KEY (server, account, channel, kind, id));";

// An early old cache: no optional column, names written in another case.
constexpr const char* kEarlyOldSchema =
    "CREATE TABLE conversation_v1 (SERVER TEXT, Account TEXT, Channel TEXT, KIND INTEGER, "
    "Title TEXT, PREVIEW TEXT, Unread INTEGER, Position INTEGER);"
    "CREATE TABLE message_v1 (Server TEXT, ACCOUNT TEXT, channel TEXT, Kind INTEGER, ID TEXT, "
    "Seq INTEGER, Sender TEXT, Body TEXT);";

// Fits only the full schema, because the inserts name no columns. Message m1 of account a fills
// every column and m2 leaves the optional ones NULL. Account b reuses the channel c1 and the id
// m1, so a copy that ignored the account would show. The SECRET prefix makes the texts easy to
// find in raw bytes.
constexpr const char* kTwoAccounts =
    "INSERT INTO conversation_v1 VALUES ('s','a','c1',1,'SECRET-title-a','SECRET-preview-a',2,0,1,"
    "1,'m2',1700);"
    "INSERT INTO conversation_v1 VALUES ('s','b','c1',1,'SECRET-title-b','SECRET-preview-b',0,0,0,"
    "0,NULL,NULL);"
    "INSERT INTO message_v1 VALUES ('s','a','c1',1,'m1',1,'u1','SECRET-body-a1',"
    "'SECRET-attachment-a1','SECRET-invite-a1',2,'SECRET-detail-a1',1600,1);"
    "INSERT INTO message_v1 VALUES ('s','a','c1',1,'m2',2,'u2','SECRET-body-a2',NULL,NULL,NULL,"
    "NULL,NULL,NULL);"
    "INSERT INTO message_v1 VALUES ('s','b','c1',1,'m1',1,'u1','SECRET-body-b1',NULL,NULL,0,NULL,"
    "NULL,0);";

// What a second connection holds on the old file during the opening: nothing, the write lock, or a
// read snapshot that keeps the log from being truncated.
enum class Interference { none, writer_holds_lock, reader_pins_wal };

// A field left out means that nothing is expected there, so a case names only what matters to it.
// The designated initialisers must follow the order of these fields.
struct LegacyCase {
    const char* name = "";
    std::string old_sql = {};
    std::string cache_sql = {};  // run on the cache before the copy
    Interference interference = Interference::none;
    std::string error = {};  // the opening's text; empty when it succeeds
    // A pinned log is no error: the copy succeeds and only the flag tells that the old log could
    // not be truncated yet.
    bool wal_busy = false;
    std::vector<std::string> conversations = {};  // the cache's rows of (s, a), unprotected
    std::vector<std::string> messages = {};
    std::vector<std::string> dirty = {};
    // In the format of old_rows: conversations with all their columns, messages only with their
    // key.
    std::vector<std::string> old_left = {};  // rows the old file keeps
    std::vector<std::string> gone = {};      // texts the old file's bytes no longer hold
};

class CacheLegacyCopy : public CacheTest {
  protected:
    // The numbers {2, 3} are the places of title and preview in this select list, counted from 0,
    // and have to move with it.
    std::vector<std::string> cache_conversations(Connection& db) {
        return decoded(db,
                       "SELECT channel, kind, title, preview, unread, position, pinned, muted, "
                       "preview_message_id, last_activity_at FROM conversation_v1 "
                       "WHERE server='s' AND account='a' ORDER BY channel",
                       {2, 3});
    }
    // Body, attachment, group invite and detail are at 5, 6, 7 and 9. Rows are sorted by id across
    // channels, so m4 of channel d comes before m6 of channel c.
    std::vector<std::string> cache_messages(Connection& db) {
        return decoded(db,
                       "SELECT channel, kind, id, seq, sender, body, attachment, group_invite, "
                       "content_type, detail, sent_at, edited, bot_keyboard FROM message_v1 "
                       "WHERE server='s' AND account='a' ORDER BY id",
                       {5, 6, 7, 9});
    }
    // The leading tag is column 1, so ORDER BY 2,3,4 sorts by server, account and then channel or
    // message id. All conversations come before the messages, which is the order the expected
    // lists use.
    std::vector<std::string> old_rows(Connection& old) {
        auto out = rows(old, "SELECT 'conversation', * FROM conversation_v1 ORDER BY 2,3,4");
        for (auto& r : rows(old,
                            "SELECT 'message', server, account, id FROM message_v1 "
                            "ORDER BY 2,3,4")) {
            out.push_back(r);
        }
        return out;
    }
    // The log belongs to the search: in WAL mode a text can be in the "-wal" file while the main
    // file does not hold it.
    std::vector<fs::path> old_files() const { return {legacy_path(), legacy_path() + "-wal"}; }
    std::vector<fs::path> cache_files() const { return {cache_path(), cache_path() + "-wal"}; }

  private:
    // Rows as text with the protected columns at `protected_columns` unprotected.
    std::vector<std::string> decoded(Connection& db, const std::string& sql,
                                     std::vector<int> protected_columns) {
        std::vector<std::string> out;
        auto st = prepare(db, sql);
        EXPECT_TRUE(st);
        (void)st->bind({});
        while (*st->step()) {
            const Row row = st->row();
            std::string line;
            for (int i = 0; i < row.column_count(); ++i) {
                line += i ? "|" : "";
                // Tested before the protected columns, so that an absent title or detail reads
                // NULL and is not handed to the unprotecting call.
                if (*row.storage_class(i) == StorageClass::null) {
                    line += "NULL";
                } else if (std::find(protected_columns.begin(), protected_columns.end(), i) !=
                           protected_columns.end()) {
                    auto text = column_protected_text(row, i);
                    // A text that cannot be unprotected becomes part of the line, so the
                    // comparison fails and shows the reason.
                    line += text ? *text : "ERROR " + text.error().text();
                } else {
                    line += reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), i));
                }
            }
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(CacheLegacyCopy, CopiesEachAccountOnce) {
    // A std::string, because the cases join it with string literals by +, which two plain
    // character pointers do not allow.
    const std::string full = kFullOldSchema;
    // In the copied rows a NULL number becomes 0 and a NULL text stays NULL: m2 gets content type
    // 0 and edited 0 but no detail. Columns an early file lacks come out the same way. With a
    // clear through 5, m3 and m5 are dropped, the bound included, and m7 falls to its delete
    // record. m6 lies above the clear and m4 is in another channel, so both are copied.
    const LegacyCase cases[] = {
        {.name = "two accounts: only the opening account's rows move",
         .old_sql = full + kTwoAccounts,
         .cache_sql = "INSERT INTO sdk_conversation_current VALUES ('s','a'),('s','b');",
         .conversations = {"c1|1|SECRET-title-a|SECRET-preview-a|2|0|1|1|m2|1700"},
         .messages = {"c1|1|m1|1|u1|SECRET-body-a1|SECRET-attachment-a1|SECRET-invite-a1|2|"
                      "SECRET-detail-a1|1600|1|NULL",
                      "c1|1|m2|2|u2|SECRET-body-a2|NULL|NULL|0|NULL|NULL|0|NULL"},
         .dirty = {"s|a|c1|1|m1", "s|a|c1|1|m2"},
         .old_left = {"conversation|s|b|c1|1|SECRET-title-b|SECRET-preview-b|0|0|0|0|NULL|NULL",
                      "message|s|b|m1"},
         .gone = {"SECRET-title-a", "SECRET-preview-a", "SECRET-body-a1", "SECRET-body-a2",
                  "SECRET-attachment-a1", "SECRET-detail-a1"}},
        {.name = "an early file without the optional columns",
         .old_sql = std::string(kEarlyOldSchema) +
                    "INSERT INTO conversation_v1 VALUES ('s','a','c2',2,'SECRET-t','SECRET-p',0,4);"
                    "INSERT INTO message_v1 VALUES ('s','a','c2',2,'m9',9,'u','SECRET-b9');",
         .conversations = {"c2|2|SECRET-t|SECRET-p|0|4|0|0|NULL|NULL"},
         .messages = {"c2|2|m9|9|u|SECRET-b9|NULL|NULL|0|NULL|NULL|0|NULL"},
         .dirty = {"s|a|c2|2|m9"},
         .gone = {"SECRET-t", "SECRET-p", "SECRET-b9"}},
        {.name = "covered and deleted messages are erased but not copied",
         .old_sql =
             full +
             "INSERT INTO message_v1 (server,account,channel,kind,id,seq,sender,body) VALUES "
             "('s','a','c',1,'m3',3,'u','SECRET-3'),('s','a','c',1,'m5',5,'u','SECRET-5'),"
             "('s','a','c',1,'m6',6,'u','SECRET-6'),('s','a','c',1,'m7',7,'u','SECRET-7'),"
             "('s','a','d',1,'m4',4,'u','SECRET-4');",
         .cache_sql = "INSERT INTO history_clear_v1 VALUES ('s','a','c',1,5);"
                      "INSERT INTO message_delete_v1 VALUES ('s','a','c',1,'m7');"
                      "DELETE FROM sdk_history_dirty;",
         .messages = {"d|1|m4|4|u|SECRET-4|NULL|NULL|0|NULL|NULL|0|NULL",
                      "c|1|m6|6|u|SECRET-6|NULL|NULL|0|NULL|NULL|0|NULL"},
         .dirty = {"s|a|c|1|m6", "s|a|d|1|m4"},
         .gone = {"SECRET-3", "SECRET-5", "SECRET-6", "SECRET-7"}},
        {.name = "rows the cache holds already stay as they are",
         .old_sql = full + "INSERT INTO conversation_v1 VALUES ('s','a','c',1,'SECRET-old',"
                           "'SECRET-old-p',9,9,0,0,NULL,NULL);",
         .cache_sql = "",  // filled in below with a protected row
         .conversations = {"c|1|kept title|kept preview|1|2|0|0|NULL|NULL"},
         .gone = {"SECRET-old"}},
        {.name = "a NULL title fails every opening and changes neither file",
         .old_sql = full + kTwoAccounts +
                    "INSERT INTO conversation_v1 VALUES ('s','a','c9',1,NULL,'SECRET-p9',0,0,0,0,"
                    "NULL,NULL);",
         .error = "旧缓存迁移失败：Invalid column type Null at index: 4, name: title",
         .old_left = {"conversation|s|a|c1|1|SECRET-title-a|SECRET-preview-a|2|0|1|1|m2|1700",
                      "conversation|s|a|c9|1|NULL|SECRET-p9|0|0|0|0|NULL|NULL",
                      "conversation|s|b|c1|1|SECRET-title-b|SECRET-preview-b|0|0|0|0|NULL|NULL",
                      "message|s|a|m1", "message|s|a|m2", "message|s|b|m1"}},
        {.name = "an old file locked past its time-out",
         .old_sql = full + kTwoAccounts,
         .interference = Interference::writer_holds_lock,
         .error = "旧缓存迁移失败：database is locked",
         .old_left = {"conversation|s|a|c1|1|SECRET-title-a|SECRET-preview-a|2|0|1|1|m2|1700",
                      "conversation|s|b|c1|1|SECRET-title-b|SECRET-preview-b|0|0|0|0|NULL|NULL",
                      "message|s|a|m1", "message|s|a|m2", "message|s|b|m1"}},
        {.name = "a reader pinning the old file's log",
         .old_sql = "PRAGMA journal_mode=WAL;" + full + kTwoAccounts,
         .interference = Interference::reader_pins_wal,
         .wal_busy = true,
         .conversations = {"c1|1|SECRET-title-a|SECRET-preview-a|2|0|1|1|m2|1700"},
         .messages = {"c1|1|m1|1|u1|SECRET-body-a1|SECRET-attachment-a1|SECRET-invite-a1|2|"
                      "SECRET-detail-a1|1600|1|NULL",
                      "c1|1|m2|2|u2|SECRET-body-a2|NULL|NULL|0|NULL|NULL|0|NULL"},
         .dirty = {"s|a|c1|1|m1", "s|a|c1|1|m2"},
         .old_left = {"conversation|s|b|c1|1|SECRET-title-b|SECRET-preview-b|0|0|0|0|NULL|NULL",
                      "message|s|b|m1"},
         .gone = {"SECRET-title-a", "SECRET-body-a1", "SECRET-body-a2"}},
    };
    // Short waits, so that the case with the locked old file reaches its time-out quickly.
    const LockWaits waits{500ms, 300ms};
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a cache and without an old file, so nothing carries over from
        // the case before.
        fs::remove_all(data_dir());
        {
            CacheDb db = open("s", "a", waits);  // no old file yet: nothing is copied
            // Clears, deletes and marks have to be in the cache before the copy runs, since it is
            // judged by how it respects them.
            run(db.connection, c.cache_sql);
            // Picks out the one case whose expected row says "kept". Its title and preview must be
            // stored protected, which fixed SQL text cannot express, so the row is added here with
            // bound values.
            if (c.conversations.size() == 1 &&
                c.conversations[0].find("kept") != std::string::npos) {
                auto title = protect_text("kept title");
                auto preview = protect_text("kept preview");
                ASSERT_TRUE(
                    execute(db.connection,
                            "INSERT INTO conversation_v1 (server,account,channel,kind,"
                            "title,preview,unread,position) VALUES ('s','a','c',1,?1,?2,1,2)",
                            {Blob{*title}, Blob{*preview}}));
            }
        }
        {
            // The old file is written only now, after the cache was opened once, so the copy
            // happens in the opening under test. The block closes the connection before the bytes
            // are read.
            Connection old = raw(legacy_path());
            run(old, c.old_sql);
        }
        // Kept for the failing cases, where the file must be the same byte for byte and not merely
        // hold the same rows.
        const std::string old_bytes_before = [&] {
            std::ifstream in(legacy_path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        // Optional, so that the second connection can be let go in the middle of the case by
        // reset().
        std::optional<Connection> interferer;
        if (c.interference != Interference::none) {
            interferer.emplace(raw(legacy_path()));
            // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN takes nothing until the
            // first read, so the SELECT is needed to fix the reader's snapshot.
            run(*interferer, c.interference == Interference::writer_holds_lock
                                 ? "BEGIN IMMEDIATE"
                                 : "BEGIN; SELECT count(*) FROM message_v1;");
        }

        auto opened = open_database("s", "a", waits);
        if (!c.error.empty()) {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), c.error);
            // Lets go of the lock before the files are read again below.
            interferer.reset();
            // Only a fault in the data itself comes back on a second opening. With the lock gone
            // another opening could succeed and move the rows, and the check of the old rows below
            // would fail.
            if (c.interference == Interference::none) {
                auto again = open_database("s", "a", waits);
                ASSERT_FALSE(again);
                EXPECT_EQ(again.error(), c.error);
                std::ifstream in(legacy_path(), std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old_bytes_before);
            }
            Connection cache = raw(cache_path());
            // Nothing may be half copied. In the NULL title case the conversation c1 is in order,
            // yet it must not be in the cache either.
            EXPECT_EQ(rows(cache, "SELECT count(*) FROM conversation_v1"),
                      std::vector<std::string>{"0"});
            EXPECT_EQ(rows(cache, "SELECT count(*) FROM message_v1"),
                      std::vector<std::string>{"0"});
            Connection old = raw(legacy_path());
            // The old file still holds the rows of both accounts, so a later opening can try
            // again.
            EXPECT_EQ(old_rows(old), c.old_left);
            continue;
        }
        ASSERT_TRUE(opened) << opened.error();
        {
            // Takes the database out of the result, so that its connection closes with this block
            // and the next opening starts afresh.
            CacheDb db = std::move(*opened);
            EXPECT_EQ(db.legacy_wal_busy, c.wal_busy);
            EXPECT_EQ(cache_conversations(db.connection), c.conversations);
            EXPECT_EQ(cache_messages(db.connection), c.messages);
            // Each copied message waits here for the store. Messages that were left out have no
            // entry.
            EXPECT_EQ(rows(db.connection, "SELECT * FROM sdk_history_dirty ORDER BY 1,2,3,4,5"),
                      c.dirty);
            // Copied rows clear the account's store-snapshot mark, and only that account's.
            if (!c.cache_sql.empty() &&
                c.cache_sql.find("sdk_conversation_current") != std::string::npos) {
                EXPECT_EQ(rows(db.connection, "SELECT * FROM sdk_conversation_current"),
                          std::vector<std::string>{"s|b"});
            }
            // A new connection sees the deletion even while the pinned reader still sees the old
            // rows.
            Connection old = raw(legacy_path());
            EXPECT_EQ(old_rows(old), c.old_left);
        }
        // The reader has to go first; as long as it holds its snapshot, the next opening could not
        // truncate the log either.
        interferer.reset();

        // The next opening finds nothing more to copy and truncates the old log.
        {
            auto next = open_database("s", "a", waits);
            ASSERT_TRUE(next) << next.error();
            EXPECT_FALSE(next->legacy_wal_busy);
            // The rows are the same as after the first opening, neither doubled nor lost.
            EXPECT_EQ(cache_conversations(next->connection), c.conversations);
        }
        EXPECT_TRUE(fs::exists(legacy_path()));  // never deleted
        // Searched only after the second opening, because in the pinned case the old log may still
        // hold the texts until then.
        for (const std::string& text : c.gone) {
            EXPECT_FALSE(files_hold(old_files(), text)) << text;
        }
        if (!c.old_left.empty()) {
            EXPECT_TRUE(files_hold(old_files(), "SECRET-title-b"));  // the scan does see texts
        }
        // Covers the cache's log as well. The test texts share the one prefix, so a single search
        // finds any that was written unprotected.
        EXPECT_FALSE(files_hold(cache_files(), "SECRET"));
        EXPECT_FALSE(files_hold(cache_files(), "kept"));
    }
}

TEST_F(CacheLegacyCopy, AnOldFileWithAWrongStorageClassFailsTheCopy) {
    // The index in each message counts the columns from 0 with server, account, channel and kind
    // first, so seq is 5, pinned 8 and detail 11. SQLite keeps such values: a word that is no
    // number stays text in an INTEGER column, and a blob stays a blob in a TEXT column.
    const std::pair<std::string, std::string> cases[] = {
        {"INSERT INTO message_v1 (server,account,channel,kind,id,seq,sender,body) VALUES "
         "('s','a','c',1,'m1','seven','u','b');",
         "旧缓存迁移失败：Invalid column type Text at index: 5, name: seq"},
        {"INSERT INTO message_v1 (server,account,channel,kind,id,seq,sender,body,detail) VALUES "
         "('s','a','c',1,'m1',7,'u','b',x'01');",
         "旧缓存迁移失败：Invalid column type Blob at index: 11, name: detail"},
        {"INSERT INTO conversation_v1 VALUES ('s','a','c',1,'t','p',0,0,'yes',0,NULL,NULL);",
         "旧缓存迁移失败：Invalid column type Text at index: 8, name: pinned"},
    };
    for (const auto& [sql, error] : cases) {
        SCOPED_TRACE(sql);
        fs::remove_all(data_dir());
        // No cache was opened here before, so the directory must be made by hand for the raw
        // connection to create its file in.
        fs::create_directories(data_dir());
        {
            Connection old = raw(legacy_path());
            run(old, std::string(kFullOldSchema) + sql);
        }
        auto opened = open_database("s", "a");
        ASSERT_FALSE(opened);
        // The whole opening fails with the column's name in the text; the row is not skipped and
        // the value not converted.
        EXPECT_EQ(opened.error(), error);
    }
}

TEST_F(CacheLegacyCopy, AProtectionFailureFailsTheCopyAndKeepsTheOldRows) {
    fs::create_directories(data_dir());
    {
        Connection old = raw(legacy_path());
        run(old, std::string(kFullOldSchema) + kTwoAccounts);
    }
    {
        // The old rows can be read here, but their texts cannot be protected for the cache. The
        // copy must therefore fail before anything is erased from the old file.
        DpapiSubstitute failing(platform::ProtectionError::crypto_failed);
        auto opened = open_database("s", "a");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), "旧缓存迁移失败：data protection failed");
    }
    Connection old = raw(legacy_path());
    // Both messages of account a, m1 and m2, are still there.
    EXPECT_EQ(rows(old, "SELECT count(*) FROM message_v1 WHERE account='a'"),
              std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace mirvok::core::cache::test
