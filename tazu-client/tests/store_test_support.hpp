// Helpers for the store tests: a folder for store files with its own data home (so sealed content
// uses a key of its own and never the real user's), a raw SQLite connection for looking at a
// store file from outside the library, a store file opened through the library in the mode a
// test is run with, and messages to put into it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/message_record.hpp"
#include "tazu_client.h"
#include "testing/temp_dir.hpp"

namespace qv::im::store::testing {

class StoreDir : public mirvok::testing::TempDir {
  public:
    StoreDir() { mirvok::testing::use_data_home(path() / "home"); }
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

// A message as tests write it; `view` is the library's record of it, valid while this lives.
struct TestMessage {
    std::string channel_id = "g";
    std::uint8_t channel_type = 2;
    std::string client_msg_no = "";
    std::int64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::string from_uid = "friend";
    std::int32_t content_type = 1;
    std::string content_json = "";
    std::int64_t timestamp = 0;
    std::int32_t status = 1;

    tazu_message view() const {
        tazu_message m{};
        m.channel_id = channel_id.c_str();
        m.channel_type = channel_type;
        m.client_msg_no = client_msg_no.c_str();
        m.message_id = message_id;
        m.message_seq = message_seq;
        m.from_uid = from_uid.c_str();
        m.content_type = content_type;
        m.content_json = content_json.c_str();
        m.timestamp = timestamp;
        m.status = status;
        return m;
    }
};

// The content of a text message.
inline std::string text_content(const std::string& text) {
    return "{\"type\":1,\"content\":\"" + text + "\"}";
}

// An owned copy of every field of a record the library handed out.
inline MessageRecord copy_of(const tazu_message& m) {
    return MessageRecord{m.channel_id,  m.channel_type,   m.client_msg_no, m.message_id,
                         m.message_seq, m.from_uid,       m.content_type,  m.content_json,
                         m.timestamp,   m.status,         m.revoked != 0,  m.revoker,
                         m.edited != 0, m.content_edited, m.deleted != 0,  m.readed != 0,
                         m.readed_count};
}

// A row callback that appends owned copies to a std::vector<MessageRecord>.
inline void collect_message(const tazu_message* message, void* rows) {
    static_cast<std::vector<MessageRecord>*>(rows)->push_back(copy_of(*message));
}

// A store file opened through the library, protected when the test's parameter is true; `raw`
// looks at the same file beside it.
class StoreFileTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { reopen(); }
    void TearDown() override {
        raw_.reset();
        tazu_store_close(store_);
    }

    void reopen() {
        tazu_store_close(store_);
        store_ = nullptr;
        const auto opener = GetParam() ? tazu_store_open_protected : tazu_store_open;
        ASSERT_EQ(opener(path_.c_str(), &store_), TAZU_OK);
    }
    tazu_store* store() const { return store_; }
    RawDb& raw() {
        if (!raw_) {
            raw_.emplace(path_);
        }
        return *raw_;
    }
    void put(const TestMessage& message) {
        const tazu_message m = message.view();
        ASSERT_EQ(tazu_store_put_message(store_, &m), TAZU_OK) << message.client_msg_no;
    }

    StoreDir dir_;
    const std::string path_ = dir_.file("store.sqlite3");

  private:
    tazu_store* store_ = nullptr;
    std::optional<RawDb> raw_;
};

inline std::string mode_name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Protected" : "Plain";
}

}  // namespace qv::im::store::testing
