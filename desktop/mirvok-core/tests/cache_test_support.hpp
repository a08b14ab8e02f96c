// The cache tests' set-up: a temporary folder that is the user's data home (so the cache file
// lies in <temp>/home/MIRVOK-DESKTOP), a protection keyed in that folder, and small helpers that
// read the database back through plain SQL.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mirvok-core/cache/connection.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/user_key_protection.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core::cache::test {

inline platform::DataProtection protection_in(const std::filesystem::path& folder) {
    auto protection = platform::DataProtection::with_key_folder(folder);
    if (!protection) {
        ADD_FAILURE() << "no protection in " << folder;
        std::abort();
    }
    return std::move(*protection);
}

class CacheTest : public ::testing::Test {
  protected:
    std::filesystem::path data_dir() const { return temp_.path() / "home" / "MIRVOK-DESKTOP"; }
    std::string cache_path() const { return data_dir() / std::string(kCacheFileName); }
    std::string legacy_path() const { return data_dir() / std::string(kLegacyCacheFileName); }

    CacheDb open(const std::string& server = "s", const std::string& account = "a",
                 const LockWaits& waits = {}) {
        auto db = open_database(server, account, waits);
        if (!db) {
            ADD_FAILURE() << "open failed: " << db.error();
            std::abort();
        }
        return std::move(*db);
    }

  public:
    static Connection raw(const std::string& path) {
        auto c = Connection::open(path, OpenMode::create);
        if (!c) {
            ADD_FAILURE() << c.error().text();
            std::abort();
        }
        return std::move(*c);
    }

    static void run(Connection& db, const std::string& sql) {
        auto done = execute_batch(db, sql);
        ASSERT_TRUE(done) << done.error().text() << "\n" << sql;
    }

    // Every row of a query as texts joined by '|' (NULL as "NULL", blobs as "<blob>").
    static std::vector<std::string> rows(Connection& db, const std::string& sql) {
        std::vector<std::string> out;
        auto st = prepare(db, sql);
        if (!st) {
            ADD_FAILURE() << st.error().text() << "\n" << sql;
            return out;
        }
        (void)st->bind({});
        while (true) {
            auto more = st->step();
            if (!more || !*more) {
                break;
            }
            const Row row = st->row();
            std::string line;
            for (int i = 0; i < row.column_count(); ++i) {
                line += i ? "|" : "";
                const auto type = sqlite3_column_type(st->handle(), i);
                if (type == SQLITE_NULL) {
                    line += "NULL";
                } else if (type == SQLITE_BLOB) {
                    line += "<blob>";
                } else {
                    line += reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), i));
                }
            }
            out.push_back(line);
        }
        return out;
    }

    // The clear text of protected column `column` of the rows a query yields.
    static std::vector<std::string> clear_texts(Connection& db, const std::string& sql) {
        std::vector<std::string> out;
        auto st = prepare(db, sql);
        EXPECT_TRUE(st) << sql;
        (void)st->bind({});
        while (true) {
            auto more = st->step();
            if (!more || !*more) {
                break;
            }
            auto text = column_protected_text(st->row(), 0);
            out.push_back(text ? *text : "ERROR: " + text.error().text());
        }
        return out;
    }

    // Whether any of the files holds `needle` as plain bytes.
    static bool files_hold(const std::vector<std::filesystem::path>& files,
                           const std::string& needle) {
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            if (bytes.find(needle) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

  protected:
    testing::TempDir temp_;
    testing::ScopedEnv home_{"XDG_DATA_HOME", (temp_.path() / "home").string()};
    DpapiSubstitute protection_{protection_in(temp_.path() / "keys")};
};

}  // namespace mirvok::core::cache::test
