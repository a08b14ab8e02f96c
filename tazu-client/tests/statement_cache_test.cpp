// Prepared statements kept by their database handle: reused for the same text, handed back
// reset and unbound, fine after an error, and gone with the connection that made them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "store/database.hpp"
#include "store/statement.hpp"
#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreDir;

constexpr const char* kInsert = "INSERT INTO cache_probe (name) VALUES (?1);";
constexpr const char* kSelect = "SELECT name FROM cache_probe ORDER BY name;";

// How many statements of `sql` the connection holds, and how many of all of them are mid-run.
struct Held {
    int of_text = 0;
    int busy = 0;
};
Held held(const Database& db, const std::string& sql) {
    Held out;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(db.handle(), s)) {
        out.of_text += sqlite3_sql(s) == sql ? 1 : 0;
        out.busy += sqlite3_stmt_busy(s) != 0 ? 1 : 0;
    }
    return out;
}

class StatementCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(db.open(dir.file("store.db"), false).has_value());
        ASSERT_TRUE(db.exec("CREATE TABLE cache_probe (name TEXT NOT NULL UNIQUE);"));
    }
    bool insert(const std::string& name) {
        auto statement = Statement::prepare(db, kInsert);
        return statement && statement->bind_text(1, name) && statement->run();
    }

    StoreDir dir;
    Database db;
};

TEST_F(StatementCacheTest, OneStatementServesEveryUseOfItsText) {
    ASSERT_TRUE(insert("a"));
    ASSERT_TRUE(insert("b"));
    EXPECT_EQ(held(db, kInsert).of_text, 1);
    {
        // Two at once of one text are two statements, each with its own rows.
        auto first = Statement::prepare(db, kSelect);
        auto second = Statement::prepare(db, kSelect);
        ASSERT_TRUE(first && second);
        ASSERT_EQ(first->step(), SQLITE_ROW);
        ASSERT_EQ(second->step(), SQLITE_ROW);
        ASSERT_EQ(second->step(), SQLITE_ROW);
        EXPECT_EQ(first->column_text(0), "a");
        EXPECT_EQ(second->column_text(0), "b");
    }
    EXPECT_EQ(held(db, kSelect).of_text, 2);
}

TEST_F(StatementCacheTest, AHandedBackStatementHoldsNoReadAndNoBinding) {
    ASSERT_TRUE(insert("a"));
    {
        auto reading = Statement::prepare(db, kSelect);
        ASSERT_TRUE(reading);
        ASSERT_EQ(reading->step(), SQLITE_ROW);  // left with rows still to read
        EXPECT_EQ(held(db, kSelect).busy, 1);
    }
    EXPECT_EQ(held(db, kSelect).busy, 0);
    EXPECT_NE(sqlite3_get_autocommit(db.handle()), 0);

    const char* probe = "SELECT ?1 IS NULL;";
    {
        auto bound = Statement::prepare(db, probe);
        ASSERT_TRUE(bound && bound->bind_text(1, "x"));
        ASSERT_EQ(bound->step(), SQLITE_ROW);
        EXPECT_EQ(bound->column_int(0), 0);
    }
    auto again = Statement::prepare(db, probe);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->step(), SQLITE_ROW);
    EXPECT_EQ(again->column_int(0), 1);
    EXPECT_EQ(held(db, probe).of_text, 1);
}

TEST_F(StatementCacheTest, AStatementThatFailedRunsAgain) {
    ASSERT_TRUE(insert("a"));
    EXPECT_FALSE(insert("a"));  // the unique name
    EXPECT_TRUE(insert("b"));
    EXPECT_EQ(held(db, kInsert).of_text, 1);
    auto rows = Statement::prepare(db, "SELECT count(*) FROM cache_probe;");
    ASSERT_TRUE(rows && rows->step() == SQLITE_ROW);
    EXPECT_EQ(rows->column_int(0), 2);
}

TEST_F(StatementCacheTest, ClosingFinalizesTheKeptAndTheOutstanding) {
    ASSERT_TRUE(insert("a"));
    auto outstanding = Statement::prepare(db, kSelect);
    ASSERT_TRUE(outstanding);
    db.close();
    outstanding.reset();  // finalized, not kept for the next connection

    ASSERT_TRUE(db.open(dir.file("store.db"), false).has_value());
    EXPECT_EQ(held(db, kInsert).of_text, 0);
    EXPECT_EQ(held(db, kSelect).of_text, 0);
    EXPECT_TRUE(insert("b"));
    auto rows = Statement::prepare(db, kSelect);
    ASSERT_TRUE(rows && rows->step() == SQLITE_ROW);
    EXPECT_EQ(rows->column_text(0), "a");
}

}  // namespace
}  // namespace qv::im::store
