#include <sqlite3.h>

#include <chrono>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/transaction.hpp"

namespace mirvok::core::cache::test {
namespace {

class CacheStatement : public CacheTest {
  protected:
    void SetUp() override {
        auto opened = open_database_at(":memory:", "s", "a");
        ASSERT_TRUE(opened) << opened.error();
        db_.emplace(std::move(*opened));
        run(conn(),
            "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b TEXT, body BLOB, "
            "n REAL, c INTEGER, big INTEGER);"
            "INSERT INTO t VALUES (1, 5, 'x', NULL, 1.5, 0, 70000);"
            "INSERT INTO t VALUES (2, 6, 'y', x'00', 2.5, 1, -1);");
    }
    Connection& conn() { return db_->connection; }
    // The connection's prepared statements not yet finalised: the cache's and those in use.
    int live_statements() {
        int n = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(conn().handle(), nullptr); s != nullptr;
             s = sqlite3_next_stmt(conn().handle(), s)) {
            ++n;
        }
        return n;
    }

    template <class Reader>
    auto first_row(const std::string& sql, Reader reader) {
        auto st = prepare(conn(), sql);
        EXPECT_TRUE(st) << sql;
        return query_row(*st, {}, reader);
    }

    std::optional<CacheDb> db_;
};

// Every error kind of the layer, raised for real, with its exact display text.
TEST_F(CacheStatement, ErrorKindsAndTexts) {
    auto other_key = protection_in(temp_.path() / "other-keys");
    const std::string plain = "hello";
    auto foreign = other_key.protect(
        std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    ASSERT_TRUE(foreign);
    ASSERT_TRUE(execute(conn(), "UPDATE t SET body=?1 WHERE id=2", {Blob{*foreign}}));

    struct Case {
        const char* name;
        expected<void, Error> result;
        ErrorKind kind;
        std::string text;
    };
    const auto discard = [](auto r) -> expected<void, Error> {
        if (!r) {
            return unexpected(std::move(r.error()));
        }
        return {};
    };
    const auto read = [&](const char* sql, auto reader) { return discard(first_row(sql, reader)); };
    const Case cases[] = {
        {"null where a value is required",
         read("SELECT id, a, b, body FROM t WHERE id=1",
              [](const Row& r) { return r.get<std::vector<std::uint8_t>>(3); }),
         ErrorKind::column_type, "Invalid column type Null at index: 3, name: body"},
        {"text read as an integer",
         read("SELECT b FROM t WHERE id=1", [](const Row& r) { return r.get<std::int64_t>(0); }),
         ErrorKind::column_type, "Invalid column type Text at index: 0, name: b"},
        {"real read as text",
         read("SELECT n FROM t WHERE id=1", [](const Row& r) { return r.get<std::string>(0); }),
         ErrorKind::column_type, "Invalid column type Real at index: 0, name: n"},
        {"another key's blob",
         read("SELECT id, a, b, body FROM t WHERE id=2",
              [](const Row& r) { return column_protected_text(r, 3); }),
         ErrorKind::conversion,
         "Conversion error from type Blob at index: 3, "
         "the data is not protected for this user or was altered"},
        {"unknown column name",
         read("SELECT a FROM t WHERE id=1", [](const Row& r) { return r.get<std::int64_t>("zz"); }),
         ErrorKind::column_name, "Invalid column name: zz"},
        {"index past the row",
         read("SELECT a FROM t WHERE id=1", [](const Row& r) { return r.get<std::int64_t>(1); }),
         ErrorKind::column_index, "Invalid column index: 1"},
        {"integer too wide for 16 bits",
         read("SELECT * FROM t WHERE id=1", [](const Row& r) { return r.get<std::uint16_t>(6); }),
         ErrorKind::integer_out_of_range, "Integer 70000 out of range at index 6"},
        {"negative into unsigned 32 bits",
         read("SELECT big FROM t WHERE id=2", [](const Row& r) { return r.get<std::uint32_t>(0); }),
         ErrorKind::integer_out_of_range, "Integer -1 out of range at index 0"},
        {"no row",
         read("SELECT a FROM t WHERE id=9", [](const Row& r) { return r.get<std::int64_t>(0); }),
         ErrorKind::no_rows, "Query returned no rows"},
        {"execute meets a row", discard(execute(conn(), "SELECT a FROM t")),
         ErrorKind::returned_row, "Execute returned results - did you mean to call query?"},
        {"two statements",
         discard(execute(conn(), "INSERT INTO t (id) VALUES (7); INSERT INTO t (id) VALUES (8)")),
         ErrorKind::multiple_statements, "Multiple statements provided"},
        {"two statements prepared", discard(prepare(conn(), "SELECT 1;SELECT 2")),
         ErrorKind::multiple_statements, "Multiple statements provided"},
        {"only a comment", discard(execute(conn(), "  -- nothing here\n /* nor here */ ")),
         ErrorKind::empty_statement, "SQL is empty or comment only"},
        {"empty", discard(prepare_cached(conn(), "")), ErrorKind::empty_statement,
         "SQL is empty or comment only"},
        {"two values for three parameters",
         discard(execute(conn(), "INSERT INTO t (id, a, b) VALUES (?1, ?2, ?3)", {10, 11})),
         ErrorKind::parameter_count, "Wrong number of parameters passed to query. Got 2, needed 3"},
        {"SQLite's own failure", discard(execute(conn(), "INSERT INTO t (id) VALUES (?1)", {1})),
         ErrorKind::sqlite, "UNIQUE constraint failed: t.id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result);
        EXPECT_EQ(c.result.error().kind(), c.kind);
        EXPECT_EQ(c.result.error().text(), c.text);
    }
    // Extended result codes are on; neither statement of the two-statement text ran.
    EXPECT_EQ(cases[15].result.error().sqlite_code(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(rows(conn(), "SELECT count(*) FROM t WHERE id IN (7, 8)"),
              std::vector<std::string>{"0"});
}

TEST_F(CacheStatement, ReadsTakeTheirValuesAndTrailingTrivia) {
    auto value = first_row("SELECT a, b, c, big, body FROM t WHERE id=2 -- trailing note\n ; ",
                           [](const Row& r) -> expected<std::string, Error> {
                               auto a = r.get<std::uint8_t>("A");  // names ignore ASCII case
                               auto b = r.get<std::string>(1);
                               auto c = r.get<bool>(2);
                               auto big = r.get<std::int64_t>(3);
                               auto body = r.get<std::optional<std::vector<std::uint8_t>>>(4);
                               auto none = r.get<std::optional<std::string>>(4);
                               if (!a || !b || !c || !big || !body || none) {
                                   return unexpected(Error::no_rows());
                               }
                               return std::to_string(*a) + *b + (*c ? "T" : "F") +
                                      std::to_string(*big) + std::to_string((*body)->size());
                           });
    ASSERT_TRUE(value) << value.error().text();
    EXPECT_EQ(*value, "6yT-11");
    auto null_optional = first_row("SELECT body FROM t WHERE id=1", [](const Row& r) {
        return r.get<std::optional<std::string>>(0);
    });
    ASSERT_TRUE(null_optional);
    EXPECT_FALSE(*null_optional);
}

// Row readers fill the same values row after row: each read replaces what the value held, a
// NULL empties an optional, and a failed read gives the error `get` gives.
TEST_F(CacheStatement, ReadsIntoTheCallersValuesReplaceWhatTheyHeld) {
    auto st = prepare(conn(), "SELECT b, body, a FROM t ORDER BY id DESC");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind({}));
    std::optional<std::string> text = std::string(40, 's');
    std::optional<std::span<const std::uint8_t>> body;
    std::int64_t a = -9;
    const struct {
        std::string text;
        std::optional<std::size_t> body_size;
        std::int64_t a;
    } expected_rows[] = {{"y", 1, 6}, {"x", std::nullopt, 5}};
    for (const auto& want : expected_rows) {
        SCOPED_TRACE(want.text);
        auto stepped = st->step();
        ASSERT_TRUE(stepped && *stepped);
        const Row row = st->row();
        ASSERT_TRUE(row.read(0, text));
        ASSERT_TRUE(row.read(1, body));
        ASSERT_TRUE(row.read(2, a));
        EXPECT_EQ(text, want.text);
        EXPECT_EQ(body ? std::optional<std::size_t>(body->size()) : std::nullopt, want.body_size);
        EXPECT_EQ(a, want.a);
        std::int64_t wrong = 0;
        const auto failed = row.read(0, wrong);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().text(), row.get<std::int64_t>(0).error().text());
        EXPECT_EQ(row.read(3, text).error().kind(), ErrorKind::column_index);
    }
}

TEST_F(CacheStatement, BindsEveryValueKind) {
    const std::vector<std::uint8_t> empty_blob;
    ASSERT_TRUE(
        execute(conn(), "INSERT INTO t (id, a, b, body, n, c) VALUES (?1,?2,?3,?4,?5,?6)",
                {20, std::optional<int>(), std::string("tx"), Blob{empty_blob}, 0.25, true}));
    EXPECT_EQ(rows(conn(),
                   "SELECT typeof(a), b, typeof(body), length(body), n, c FROM t "
                   "WHERE id=20"),
              std::vector<std::string>{"null|tx|blob|0|0.25|1"});
}

TEST_F(CacheStatement, StatementCacheKeepsSixteenAndEvictsTheLeastRecentlyUsed) {
    const auto text = [](int i) {
        return "SELECT a + " + std::to_string(i) + " FROM t WHERE id=1";
    };
    for (int i = 0; i < 17; ++i) {
        auto st = prepare_cached(conn(), text(i));
        ASSERT_TRUE(st);
        auto v = query_row(*st, {}, [](const Row& r) { return r.get<std::int64_t>(0); });
        ASSERT_EQ(*v, 5 + i);
    }
    auto& kept = conn().statements();
    EXPECT_EQ(kept.size(), 16u);
    EXPECT_FALSE(kept.contains(text(0)));
    for (int i = 1; i < 17; ++i) {
        EXPECT_TRUE(kept.contains(text(i))) << i;
    }
    EXPECT_EQ(live_statements(), 16);  // the evicted one is finalised, not leaked

    // Using text 1 again makes text 2 the oldest; the pushed-out text 0 is prepared anew and,
    // handed back, pushes text 2 out.
    { ASSERT_TRUE(prepare_cached(conn(), text(1))); }
    {
        auto again = prepare_cached(conn(), text(0));
        ASSERT_TRUE(again);
        EXPECT_EQ(*query_row(*again, {}, [](const Row& r) { return r.get<std::int64_t>(0); }), 5);
        EXPECT_EQ(kept.size(), 16u);
    }
    EXPECT_EQ(kept.size(), 16u);
    EXPECT_EQ(live_statements(), 16);
    EXPECT_TRUE(kept.contains(text(0)));
    EXPECT_TRUE(kept.contains(text(1)));
    EXPECT_FALSE(kept.contains(text(2)));

    // execute never goes through the cache.
    ASSERT_TRUE(execute(conn(), "UPDATE t SET a=a WHERE id=1"));
    EXPECT_FALSE(kept.contains("UPDATE t SET a=a WHERE id=1"));
}

// Statements out of the cache while others come and go: a text used twice at once is kept once
// (the copy given back last), and what is in use counts against no one's place.
TEST_F(CacheStatement, StatementCacheWhileStatementsAreInUse) {
    const auto text = [](int i) {
        return "SELECT a + " + std::to_string(i) + " FROM t WHERE id=1";
    };
    auto& kept = conn().statements();
    {
        auto first = prepare_cached(conn(), text(0));
        auto second = prepare_cached(conn(), text(0));  // the kept one is out: prepared anew
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->handle(), second->handle());
        EXPECT_EQ(kept.size(), 0u);
        sqlite3_stmt* last = second->handle();
        second = prepare_cached(conn(), text(1));  // the second copy of text 0 goes back
        EXPECT_EQ(kept.size(), 1u);
        first = prepare_cached(conn(), text(2));  // the first copy replaces it
        EXPECT_EQ(kept.size(), 1u);
        EXPECT_EQ(live_statements(), 3);  // text 0 once, texts 1 and 2 in use
        EXPECT_NE(prepare_cached(conn(), text(0))->handle(), last);
    }
    EXPECT_EQ(kept.size(), 3u);
    EXPECT_EQ(live_statements(), 3);

    // Given back in the order 0, 1, 2. With text 1 out, fifteen more fill the free places and
    // push out text 0, the least recent; text 1 given back then pushes out text 2.
    auto out = prepare_cached(conn(), text(1));
    for (int i = 3; i < 18; ++i) {
        ASSERT_TRUE(prepare_cached(conn(), text(i)));
    }
    EXPECT_EQ(kept.size(), 16u);
    EXPECT_FALSE(kept.contains(text(0)));
    EXPECT_FALSE(kept.contains(text(1)));
    EXPECT_TRUE(kept.contains(text(2)));
    out = prepare_cached(conn(), text(30));
    EXPECT_EQ(kept.size(), 16u);
    EXPECT_TRUE(kept.contains(text(1)));
    EXPECT_FALSE(kept.contains(text(2)));
    for (int i = 3; i < 18; ++i) {
        EXPECT_TRUE(kept.contains(text(i))) << i;
    }
    EXPECT_EQ(live_statements(), 17);  // the sixteen kept and text 30 in use
}

TEST_F(CacheStatement, StatementHandedBackIsResetWithBindingsCleared) {
    const std::string sql = "SELECT id, ?1 FROM t ORDER BY id";
    {
        auto st = prepare_cached(conn(), sql);
        ASSERT_TRUE(st->bind({"bound"}));
        ASSERT_TRUE(*st->step());  // left in the middle of its rows
    }
    auto st = prepare_cached(conn(), sql);
    ASSERT_TRUE(*st->step());
    const Row row = st->row();
    EXPECT_EQ(*row.get<std::int64_t>(0), 1);                           // from the first row again
    EXPECT_EQ(*row.get<std::optional<std::string>>(1), std::nullopt);  // binding cleared
}

TEST_F(CacheStatement, FailedSecondStatementLeavesNoTrace) {
    {
        auto tx = Transaction::begin(conn());
        ASSERT_TRUE(tx);
        ASSERT_TRUE(execute(conn(), "INSERT INTO t (id, b) VALUES (30, 'first')"));
        auto second = execute(conn(), "INSERT INTO t (id, b) VALUES (1, 'clash')");
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().text(), "UNIQUE constraint failed: t.id");
    }
    EXPECT_FALSE(conn().in_transaction());
    EXPECT_EQ(rows(conn(), "SELECT count(*) FROM t WHERE id=30"), std::vector<std::string>{"0"});
}

TEST_F(CacheStatement, FailedCommitThatLeavesATransactionOpenIsRolledBack) {
    // A deferred foreign key fails the COMMIT and SQLite keeps the transaction open.
    run(conn(),
        "PRAGMA foreign_keys=ON;"
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY, p INTEGER REFERENCES parent(id) "
        "DEFERRABLE INITIALLY DEFERRED);");
    auto tx = Transaction::begin(conn(), Begin::deferred);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(execute(conn(), "INSERT INTO child VALUES (1, 99)"));
    auto committed = tx->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().text(), "FOREIGN KEY constraint failed");
    EXPECT_FALSE(conn().in_transaction());
    EXPECT_EQ(rows(conn(), "SELECT count(*) FROM child"), std::vector<std::string>{"0"});
}

TEST_F(CacheStatement, ExecuteBatchRunsInOrderAndStopsAtTheFirstFailure) {
    auto batch = execute_batch(conn(),
                               "INSERT INTO t (id) VALUES (40); SELECT 1;"
                               "INSERT INTO t (id) VALUES (40); INSERT INTO t (id) VALUES (41)");
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error().text(), "UNIQUE constraint failed: t.id");
    EXPECT_EQ(rows(conn(), "SELECT id FROM t WHERE id >= 40"), std::vector<std::string>{"40"});
}

TEST_F(CacheTest, HeldImmediateTransactionFailsAnotherWriterAfterTheTimeout) {
    const LockWaits waits{std::chrono::milliseconds(150), std::chrono::milliseconds(150)};
    CacheDb holder = open("s", "a", waits);
    CacheDb writer = open("s", "a", waits);
    auto held = Transaction::begin(holder.connection);
    ASSERT_TRUE(held);
    const auto start = std::chrono::steady_clock::now();
    auto write =
        execute(writer.connection, "INSERT INTO packet_issue_v1 (server, account) VALUES (?1, ?2)",
                {"s", "a"});
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().text(), "database is locked");
    EXPECT_EQ(write.error().sqlite_code() & 0xff, SQLITE_BUSY);
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    ASSERT_TRUE(held->commit());
    EXPECT_TRUE(execute(writer.connection,
                        "INSERT INTO packet_issue_v1 (server, account) VALUES (?1, ?2)",
                        {"s", "a"}));
}

TEST(CacheErrorTexts, ConversionsOfTheLayersErrors) {
    EXPECT_EQ(sqlite_error_text(Error::sqlite(SQLITE_BUSY, "database is locked")),
              "database is locked");
    EXPECT_EQ(legacy_cache_migration_error(Error::no_rows()),
              "旧缓存迁移失败：Query returned no rows");
    const Error boxed = box_io_error_for_sql("磁盘已满");
    EXPECT_EQ(boxed.kind(), ErrorKind::wrapped);
    EXPECT_EQ(sqlite_error_text(boxed), "磁盘已满");
}

}  // namespace
}  // namespace mirvok::core::cache::test
