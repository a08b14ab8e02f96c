// Helpers for the store tests: a folder for store files with its own data home (so sealed content
// uses a key of its own and never the real user's), and a raw SQLite connection for looking at a
// store file from outside the library.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace qv::im::store::testing {

class StoreDir : public mirvok::platform::testing::TempDir {
  public:
    StoreDir() { mirvok::platform::testing::use_data_home(path() / "home"); }
    std::string file(const std::string& name) const { return (path() / name).string(); }
};

class RawDb {
  public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    // Looks through a connection that someone else owns (an in-memory store's).
    explicit RawDb(sqlite3* borrowed) : db_(borrowed), owned_(false) {}
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    ~RawDb() {
        if (owned_) {
            sqlite3_close_v2(db_);
        }
    }

    bool exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    void must(const std::string& sql) {
        ASSERT_TRUE(exec(sql)) << sqlite3_errmsg(db_) << "\n" << sql;
    }

    // The first column of every row, as text ("NULL" for NULL).
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << "\n" << sql;
            return out;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::int64_t number(const std::string& sql) {
        auto rows = column(sql);
        EXPECT_EQ(rows.size(), 1u) << sql;
        return rows.empty() ? -1 : std::stoll(rows[0]);
    }
    std::string text(const std::string& sql) {
        auto rows = column(sql);
        EXPECT_EQ(rows.size(), 1u) << sql;
        return rows.empty() ? "" : rows[0];
    }
    // Every schema object with its full definition, in a fixed order.
    std::vector<std::string> schema() {
        return column(
            "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '') "
            "FROM sqlite_master ORDER BY type, name");
    }
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
    bool owned_ = true;
};

}  // namespace qv::im::store::testing
