// Sealing of content columns: what the SQL functions do in each mode, that no clear text
// reaches a protected file, and that another user's key cannot read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/statement.hpp"
#include "store/store.hpp"
#include "store_test_support.hpp"
#include "testing/file_bytes.hpp"

namespace qv::im::store {
namespace {

using testing::RawDb;
using testing::StoreDir;

// Each column appends its own suffix, so a single search finds a leak from any of them, while a
// decoded value still tells which column it came from.
constexpr const char* kMarker = "clear-text-marker-9f3a";

// Writes the marker through every protected column.
void write_marker_everywhere(Store& store) {
    // SQL functions belong to one SQLite connection, so these statements have to run on the
    // store's own handle to find the qv functions.
    RawDb db(store.database().handle());
    const std::string m = kMarker;
    // The marker is pasted straight into the SQL, which works only while it holds no quote
    // character. The draft insert names no columns and so depends on the number and order of that
    // table's columns. The image text is cast to a blob because qv_encode_blob refuses text in a
    // protected store.
    db.must(
        "INSERT INTO messages (channel_id, channel_type, client_msg_no, content_json, "
        "content_edited) VALUES ('g', 2, 'c1', qv_encode_content('" +
        m +
        "-content'), "
        "qv_encode_content('" +
        m +
        "-edited'));"
        "INSERT INTO conversations (channel_id, channel_type, last_content_json, snapshot_title, "
        "snapshot_preview) VALUES ('g', 2, qv_encode_content('" +
        m +
        "-last'), "
        "qv_encode_content('" +
        m + "-title'), qv_encode_content('" + m +
        "-preview'));"
        "INSERT INTO outbox (channel_id, channel_type, content_json) VALUES ('g', 2, "
        "qv_encode_content('" +
        m +
        "-outbox'));"
        "INSERT INTO pending_conversation_drafts VALUES ('g', 2, qv_encode_content('" +
        m +
        "-draft'));"
        "INSERT INTO original_images (cache_key, data) VALUES ('img', "
        "qv_encode_blob(CAST('" +
        m + "-image' AS BLOB)));");
}

using mirvok::testing::file_bytes;

TEST(ContentProtection, NoClearTextReachesAProtectedFile) {
    // The plain round is the control: it proves that the search would find the marker if it were
    // in the file.
    for (bool protect : {true, false}) {
        SCOPED_TRACE(protect ? "protected" : "plain (the search finds clear text)");
        StoreDir dir;
        const auto path = dir.file("store.sqlite3");
        {
            // Lives in an inner block so that the store is closed before its file is read as
            // bytes.
            Store store;
            ASSERT_TRUE(store.open(path, protect).has_value());
            write_marker_everywhere(store);
            RawDb db(store.database().handle());
            // One message row was written, so the two decoded columns come back joined as a single
            // element.
            EXPECT_EQ(
                db.column("SELECT qv_decode_content(content_json) || "
                          "qv_decode_content(content_edited) FROM messages"),
                std::vector<std::string>{std::string(kMarker) + "-content" + kMarker + "-edited"});
            EXPECT_EQ(db.text("SELECT CAST(qv_decode_blob(data) AS TEXT) FROM original_images"),
                      std::string(kMarker) + "-image");
        }
        std::string bytes = file_bytes(path);
        // SQLite may leave recent pages in the write-ahead log, so clear text there would be
        // missed by reading the main file alone.
        if (std::filesystem::exists(path + "-wal")) {
            bytes += file_bytes(path + "-wal");
        }
        // Without a minimum size, an empty or failed read would contain no marker and the
        // protected round would pass for nothing.
        ASSERT_GT(bytes.size(), 4096u);
        // One check serves both rounds: the marker must be absent when protect is true and present
        // when it is false.
        EXPECT_EQ(bytes.find(kMarker) == std::string::npos, protect);
    }
}

TEST(ContentProtection, FunctionsFollowTheirRules) {
    // The databases are in memory, but the sealed one still needs a key, which is kept under the
    // home folder of this directory.
    StoreDir dir;
    // Exactly one of result and error is set in each row, and a null result selects the error
    // check.
    struct Case {
        bool protect;
        const char* sql;
        const char* result;  // the value read back, or nothing for an error
        const char* error;
    };
    // Some rows join several answers with ||, so the expected text reads from left to right:
    // "1001" is four comparisons, and "30000001" is the length 3000000 followed by 1 for equal.
    // Sealing the same text twice gives different blobs (the row that expects "0"), so stored
    // values cannot be compared with a plain equals sign; qv_sealed_text_is does that.
    const Case cases[] = {
        // A plain store hands every argument back unchanged, whatever its type.
        {false, "SELECT qv_encode_content('text') || typeof(qv_encode_content('text'))", "texttext",
         nullptr},
        {false, "SELECT typeof(qv_decode_content(x'01')) || typeof(qv_encode_blob(5))",
         "blobinteger", nullptr},
        {false, "SELECT typeof(qv_decode_blob(NULL))", "null", nullptr},
        // Sealing round trips and returns blobs.
        {true, "SELECT typeof(qv_encode_content('你好'))", "blob", nullptr},
        {true, "SELECT qv_decode_content(qv_encode_content('你好'))", "你好", nullptr},
        {true, "SELECT hex(qv_decode_blob(qv_encode_blob(x'00ff10')))", "00FF10", nullptr},
        {true, "SELECT qv_encode_content('x') = qv_encode_content('x')", "0", nullptr},
        {true, "SELECT typeof(qv_decode_content(qv_encode_content('你好')))", "text", nullptr},
        {true,
         "SELECT length(d) || (d = zeroblob(3000000)) FROM "
         "(SELECT qv_decode_blob(qv_encode_blob(zeroblob(3000000))) AS d)",
         "30000001", nullptr},
        // Empty values and NULL stay as they are.
        {true, "SELECT typeof(qv_encode_content('')) || length(qv_encode_content(''))", "text0",
         nullptr},
        {true, "SELECT typeof(qv_decode_content('')) || typeof(qv_encode_blob(x''))", "textblob",
         nullptr},
        {true, "SELECT typeof(qv_encode_content(NULL)) || typeof(qv_decode_content(NULL))",
         "nullnull", nullptr},
        // Comparing a stored value with a text answers as decoding would, and never fails.
        {false,
         "SELECT qv_sealed_text_is('a', 'a') || qv_sealed_text_is('a', 'b') || "
         "qv_sealed_text_is(x'61', 'a') || qv_sealed_text_is(NULL, NULL)",
         "1001", nullptr},
        {true,
         "SELECT qv_sealed_text_is(qv_encode_content('你好'), '你好') || "
         "qv_sealed_text_is(qv_encode_content('你好'), '你') || "
         "qv_sealed_text_is(qv_encode_content('ab'), 'ac') || "
         "qv_sealed_text_is(qv_encode_content('ab'), NULL)",
         "1000", nullptr},
        {true,
         "SELECT qv_sealed_text_is('', '') || qv_sealed_text_is(x'', '') || "
         "qv_sealed_text_is(NULL, '') || qv_sealed_text_is('x', 'x')",
         "1000", nullptr},
        {true,
         "SELECT qv_sealed_text_is(x'0102030405', 'abc') || "
         "qv_sealed_text_is(substr(qv_encode_content('abcd'), 1, 30), 'abcd')",
         "00", nullptr},
        // Wrong types and unreadable blobs fail the statement.
        {true, "SELECT qv_encode_content(x'41')", nullptr, "unexpected message content format"},
        {true, "SELECT qv_decode_content('text')", nullptr, "unexpected message content format"},
        {true, "SELECT qv_encode_blob('text')", nullptr, "unexpected message content format"},
        {true, "SELECT qv_decode_blob(42)", nullptr, "unexpected message content format"},
        {true, "SELECT qv_decode_content(x'0102030405')", nullptr,
         "Windows DPAPI message content protection failed"},
        {true, "SELECT qv_decode_blob(substr(qv_encode_blob(x'aabbccdd'), 1, 30))", nullptr,
         "Windows DPAPI message content protection failed"},
    };
    // One store for each mode serves the whole table, so a statement that fails must leave its
    // connection usable for the next row.
    Store plain;
    Store sealed;
    ASSERT_TRUE(plain.open(":memory:", false).has_value());
    ASSERT_TRUE(sealed.open(":memory:", true).has_value());
    for (const auto& c : cases) {
        Store& store = c.protect ? sealed : plain;
        auto statement = Statement::prepare(store.database(), c.sql);
        // The error rows must prepare as well: wrong types and damaged blobs are found only when
        // the statement runs.
        ASSERT_TRUE(statement.has_value()) << c.sql;
        const int rc = statement->step();
        if (c.result != nullptr) {
            // ASSERT, because a column may be read only while the statement stands on a row.
            // Integer answers are compared as text, which SQLite converts on reading.
            ASSERT_EQ(rc, SQLITE_ROW) << c.sql << ": " << sqlite3_errmsg(store.database().handle());
            EXPECT_EQ(statement->column_text(0), c.result) << c.sql;
        } else {
            EXPECT_EQ(rc, SQLITE_ERROR) << c.sql;
            // The message belongs to the latest call on the connection, so it is read before
            // another statement runs there.
            EXPECT_STREQ(sqlite3_errmsg(store.database().handle()), c.error) << c.sql;
        }
    }
}

TEST(ContentProtection, TriggersAndViewsCannotCallTheFunctions) {
    StoreDir dir;
    Store store;
    ASSERT_TRUE(store.open(":memory:", true).has_value());
    RawDb db(store.database().handle());
    // Creating the view succeeds; the refusal comes when a query reads through it.
    db.must("CREATE VIEW sealed AS SELECT qv_encode_content('x') AS v");
    EXPECT_FALSE(db.exec("SELECT * FROM sealed"));
    db.must(
        "CREATE TRIGGER seal_channel AFTER INSERT ON channels BEGIN "
        "UPDATE channels SET extra_json = qv_encode_content('x'); END");
    EXPECT_FALSE(db.exec("INSERT INTO channels (channel_id, channel_type) VALUES ('c', 1)"));
    // The refused trigger takes its insert down with it, so no channel row is left behind.
    EXPECT_EQ(db.number("SELECT count(*) FROM channels"), 0);
}

TEST(ContentProtection, AnotherUsersKeyCannotReadTheStore) {
    StoreDir dir;
    const auto path = dir.file("store.sqlite3");
    {
        // Closed at the end of this block, before the data home changes, so that the second store
        // starts with nothing held over from the first.
        Store store;
        ASSERT_TRUE(store.open(path, true).has_value());
        write_marker_everywhere(store);
    }
    // From here on the key is looked up in a different folder, while the database file stays the
    // same.
    mirvok::testing::use_data_home(dir.path() / "other-user");
    Store store;
    // The open succeeds even with the wrong key; the mismatch shows only when a sealed value is
    // decoded.
    ASSERT_TRUE(store.open(path, true).has_value());
    auto read = Statement::prepare(store.database(),
                                   "SELECT qv_decode_content(content_json) FROM messages");
    ASSERT_TRUE(read.has_value());
    // The read has to fail as an error, not return NULL or garbage that a caller could take for
    // content.
    EXPECT_EQ(read->step(), SQLITE_ERROR);
    EXPECT_STREQ(sqlite3_errmsg(store.database().handle()),
                 "Windows DPAPI message content protection failed");
}

TEST(ContentProtection, UnsafeKeyRefusesAProtectedOpen) {
    StoreDir dir;
    const auto path = dir.file("store.sqlite3");
    {
        // This first open creates the key folder, which must exist before its mode can be changed.
        Store store;
        ASSERT_TRUE(store.open(path, true).has_value());
    }
    const auto key_folder = dir.path() / "home" / "mirvok-data-protection";
    // Mode 0755 lets the group and others list and enter the folder. Nothing else changes between
    // the two opens, so the refusal can only come from this.
    ASSERT_EQ(::chmod(key_folder.c_str(), 0755), 0);
    Store store;
    auto opened = store.open(path, true);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), OpenError::other);
    // The same Store object is opened again after its failed open, which must not leave it
    // unusable.
    EXPECT_TRUE(store.open(dir.file("plain.sqlite3"), false).has_value())
        << "plain stores need no key";
}

}  // namespace
}  // namespace qv::im::store
