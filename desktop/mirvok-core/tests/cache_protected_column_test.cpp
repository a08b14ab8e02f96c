#include "mirvok-core/cache/protected_column.hpp"

#include "cache_test_support.hpp"

namespace mirvok::core::cache::test {
namespace {

TEST_F(CacheTest, ProtectedColumnReads) {
    auto opened = open_database_at(":memory:", "s", "a");
    ASSERT_TRUE(opened);
    Connection& db = opened->connection;
    run(db, "CREATE TABLE p (id INTEGER PRIMARY KEY, x, y, value);");

    const std::string bad_utf8 = "ok\xff\xfe";
    auto sealed = protect_text("正文");
    auto sealed_bad = protect_text(bad_utf8);
    auto foreign =
        protection_in(temp_.path() / "other").protect(std::vector<std::uint8_t>{'h', 'i'});
    ASSERT_TRUE(sealed && sealed_bad && foreign);
    const auto put = [&](int id, Value v) {
        ASSERT_TRUE(execute(db, "INSERT INTO p (id, x, y, value) VALUES (?1, 0, 0, ?2)", {id, v}));
    };
    put(1, Blob{*sealed});
    put(2, nullptr);
    put(3, Blob{*foreign});
    put(4, Blob{*sealed_bad});
    put(5, "plain text");
    put(6, 42);

    const std::pair<int, std::string> cases[] = {
        {1, "正文"},
        {2, "ERROR: Invalid column type Null at index: 3, name: value"},
        {3,
         "ERROR: Conversion error from type Blob at index: 3, "
         "the data is not protected for this user or was altered"},
        {4,
         "ERROR: Conversion error from type Blob at index: 3, "
         "invalid utf-8 sequence from index 2"},
        {5, "ERROR: Invalid column type Text at index: 3, name: value"},
        {6, "ERROR: Invalid column type Integer at index: 3, name: value"},
    };
    for (const auto& [id, want] : cases) {
        auto st = prepare(db, "SELECT id, x, y, value FROM p WHERE id=?1");
        auto got = query_row(*st, {id}, [](const Row& r) { return column_protected_text(r, 3); });
        EXPECT_EQ(got ? *got : "ERROR: " + got.error().text(), want) << id;
    }
}

TEST_F(CacheTest, ProtectionFailureIsAWrappedCause) {
    DpapiSubstitute failing(platform::ProtectionError::crypto_failed);
    auto sealed = protect_text("x");
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error().kind(), ErrorKind::wrapped);
    EXPECT_EQ(sealed.error().text(), "data protection failed");
}

}  // namespace
}  // namespace mirvok::core::cache::test
