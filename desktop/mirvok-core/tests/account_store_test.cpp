// The account's store file beside a real cache file, opened with the real store library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/digest.hpp"

namespace mirvok::core {
namespace {

class AccountStoreTest : public cache::test::CacheTest {
  protected:
    std::string store_path_of(const cache::CacheDb& db) {
        auto path = sdk_store_path(db, cache_path());
        EXPECT_TRUE(path) << path.error();
        return *path;
    }
    void mark_handed_off(cache::CacheDb& db, int complete) {
        run(db.connection,
            "CREATE TABLE IF NOT EXISTS sdk_outbox_handoff (server TEXT NOT NULL, account TEXT "
            "NOT NULL, complete INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (server, account));"
            "INSERT OR REPLACE INTO sdk_outbox_handoff VALUES ('" +
                db.server + "', '" + db.account + "', " + std::to_string(complete) + ");");
    }
};

TEST(StoreKeyJsonTest, EscapesOnlyWhatJsonNeeds) {
    struct Case {
        std::string server, account, json;
    };
    const std::vector<Case> cases = {
        {"s1", "u1", R"(["s1","u1"])"},
        {"a\"b", "c\\d", R"(["a\"b","c\\d"])"},
        {"\b\t\n\f\r", "x", R"(["\b\t\n\f\r","x"])"},
        {std::string("\x01\x1f\0", 3), "\x7f", "[\"\\u0001\\u001f\\u0000\",\"\x7f\"]"},
        {"https://h/p", "用户é", R"(["https://h/p","用户é"])"},
        {"\xff", "", "[\"\xff\",\"\"]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store_key_json(c.server, c.account), c.json) << c.json;
    }
    EXPECT_EQ(store_key_json("s1", "u1").size(), 11u);
}

TEST_F(AccountStoreTest, NamesTheFileByTheDigestOfServerAndAccount) {
    auto db = open("s1", "u1");
    const std::string path = store_path_of(db);
    EXPECT_EQ(path,
              (data_dir() / ("sdk-history-" + sha256_hex(R"(["s1","u1"])") + ".sqlite3")).string());
    const std::string digits = std::filesystem::path(path).filename().string().substr(12, 64);
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(store_path_of(open("s1", "u1")), path);
    EXPECT_NE(store_path_of(open("s1", "u2")), path);
    const auto no_folder = sdk_store_path(db, "chat.sqlite3");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "无法定位缓存目录");
}

TEST_F(AccountStoreTest, CreatesTheStoreBeforeTheHandOverAndRequiresItAfter) {
    auto db = open("s1", "u1");
    const std::string path = store_path_of(db);
    {
        auto store = open_account_sdk_store(db);
        ASSERT_TRUE(store) << store.error();
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    // The file is protected: the plain open refuses it.
    {
        auto api = bind_store_library(*program_sibling_path(kStoreLibraryFileName));
        ASSERT_TRUE(api) << api.error();
        tazu_store* plain = nullptr;
        EXPECT_EQ(api->tazu_store_open_protected(path.c_str(), &plain), TAZU_OK);
        api->tazu_store_close(plain);
        auto* open_plain = reinterpret_cast<decltype(&::tazu_store_open)>(
            *resolve_export(api->library.handle(), "tazu_store_open"));
        tazu_store* refused = nullptr;
        EXPECT_EQ(open_plain(path.c_str(), &refused), TAZU_ERR_FAILED);
        EXPECT_EQ(refused, nullptr);
    }

    for (int complete : {-1, 0}) {
        if (complete == 0) {
            mark_handed_off(db, 0);
        }
        const auto none = open_handed_off_sdk_store(db);
        ASSERT_TRUE(none) << none.error();
        EXPECT_FALSE(*none);
    }

    mark_handed_off(db, 1);
    {
        const auto handed = open_handed_off_sdk_store(db);
        ASSERT_TRUE(handed) << handed.error();
        EXPECT_TRUE(*handed);
    }
    std::filesystem::remove(path);
    for (int i = 0; i < 2; ++i) {
        const auto missing =
            i == 0 ? open_handed_off_sdk_store(db).error() : open_account_sdk_store(db).error();
        EXPECT_EQ(missing, "已交接的 SDK 待发库缺失");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(AccountStoreTest, AnInMemoryCacheHasNoStoreFolder) {
    auto db = cache::open_database_at(":memory:", "s1", "u1");
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(open_account_sdk_store(*db).error(), "无法定位 SDK 账号缓存目录");
    mark_handed_off(*db, 1);
    EXPECT_EQ(open_account_sdk_store(*db).error(), "无法定位待发缓存目录");
}

TEST_F(AccountStoreTest, OpenRefusesPathsTheStoreCannotTake) {
    struct Case {
        std::string path, error;
    };
    const std::vector<Case> cases = {
        {std::string("/tmp/a\0b", 8), "输入包含无效字符"},
        {"/tmp/\xff.sqlite3", "SDK 缓存路径无法编码"},
        {(temp_.path() / "no-such-folder" / "x.sqlite3").string(), "SDK 待发库打开失败 (2)"},
    };
    for (const Case& c : cases) {
        const auto store = SdkStore::load(c.path);
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error(), c.error);
    }
}

}  // namespace
}  // namespace mirvok::core
