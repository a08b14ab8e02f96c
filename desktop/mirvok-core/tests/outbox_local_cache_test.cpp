// Opening an account's LocalCache on real cache files with the real store library: the hand-over
// of a legacy outbox_v1, its resumption, and the store's outbox listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/sdk_migration/outbox_handoff.hpp"
#include "mirvok-core/sdk_store_records.hpp"

namespace mirvok::core::outbox {
namespace {

using cache::test::CacheTest;

// Works on real cache files of server "s". Tests prepare a file through open(), which does not
// hand the outbox over, let that connection close, and then open the account through
// open_local_cache, which does.
class LocalCacheTest : public CacheTest {
  protected:
    // For tests that need the open to succeed. There is no LocalCache to return on failure, so it
    // records the error and aborts the whole test program; tests that expect a failure call
    // open_local_cache themselves.
    LocalCache open_local(const std::string& account = "a") {
        auto local = open_local_cache("s", account);
        if (!local) {
            ADD_FAILURE() << local.error();
            std::abort();
        }
        return std::move(*local);
    }

    // An outbox_v1 as early versions left it: no wire column, no index.
    void make_old_outbox(cache::Connection& db) {
        run(db,
            "CREATE TABLE outbox_v1 (id INTEGER PRIMARY KEY AUTOINCREMENT, server TEXT NOT NULL, "
            "account TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL, body BLOB NOT "
            "NULL, state INTEGER NOT NULL)");
    }

    // The body is stored protected because the import unprotects it. Ids are explicit so that
    // tests can check that they survive the import. A failed assertion leaves just this helper,
    // and the calling test goes on.
    void add_old_row(cache::Connection& db, int id, const std::string& account,
                     const std::string& channel, int kind, const std::string& body, int state) {
        auto protected_body = cache::protect_text(body);
        ASSERT_TRUE(protected_body);
        auto done = cache::execute(
            db,
            "INSERT INTO outbox_v1 (id, server, account, channel, kind, body, state) VALUES (?1, "
            "'s', ?2, ?3, ?4, ?5, ?6)",
            {id, account, channel, kind, *protected_body, state});
        ASSERT_TRUE(done) << done.error().text();
    }

    // A listing error is recorded and yields an empty vector, so the caller's comparison can still
    // run.
    static std::vector<SdkOutboxEntry> all_entries(LocalCache& local) {
        auto entries = local.sdk_store->list_outbox(OutboxSelector::all);
        EXPECT_TRUE(entries) << entries.error();
        return entries ? *entries : std::vector<SdkOutboxEntry>{};
    }

    // The path is looked up through the account's cache database, which is closed again on return.
    std::string store_path(const std::string& account) {
        auto db = open("s", account);
        return *sdk_store_path(db, cache_path());
    }
};

TEST_F(LocalCacheTest, ANewCacheIsHandedOverAtOnceWithoutTheOldTable) {
    // The second round reopens the same files and must find the same state: one completed
    // hand-over, and no outbox_v1 even though there was nothing to import.
    for (int round = 0; round < 2; ++round) {
        auto local = open_local();
        ASSERT_TRUE(local.sdk_store);
        EXPECT_TRUE(all_entries(local).empty());
        EXPECT_EQ(rows(local.cache.connection,
                       "SELECT server, account, complete FROM "
                       "sdk_outbox_handoff"),
                  std::vector<std::string>{"s|a|1"});
        EXPECT_EQ(*outbox_table_exists(local.cache.connection), false);
    }
}

TEST_F(LocalCacheTest, AnOldOutboxIsUpgradedAndHandedOverForOneAccountOnly) {
    {
        auto db = open();
        make_old_outbox(db.connection);
        add_old_row(db.connection, 3, "a", "p1", 1, "你好 \"q\"", 0);
        add_old_row(db.connection, 4, "b", "p1", 1, "other", 0);
        add_old_row(db.connection, 7, "a", "g1", 2, "in flight", 1);
        add_old_row(db.connection, 9, "a", "p2", 1, "failed", 2);
    }
    // The preparing connection has been closed by the end of the block above. This open adds the
    // missing column and index before the rows are imported.
    auto local = open_local("a");
    auto& db = local.cache.connection;
    EXPECT_EQ(rows(db, "SELECT count(*) FROM pragma_table_info('outbox_v1') WHERE name = 'wire'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(rows(db, "SELECT count(*) FROM sqlite_master WHERE name = 'outbox_v1_pending'"),
              std::vector<std::string>{"1"});
    // Account a's queued row 3 moves from 0 to 1, so the old table has no row of a left at 0. Rows
    // 7 and 9 keep their states, and b's row 4 is untouched.
    EXPECT_EQ(rows(db, "SELECT id, account, state FROM outbox_v1 ORDER BY id"),
              (std::vector<std::string>{"3|a|1", "4|b|0", "7|a|1", "9|a|2"}));
    // The snapshot keeps the states from before that change, which is how row 3 can reach the
    // store as 0.
    EXPECT_EQ(rows(db, "SELECT id, original_state FROM sdk_outbox_snapshot ORDER BY id"),
              (std::vector<std::string>{"3|0", "7|1", "9|2"}));
    EXPECT_EQ(rows(db, "SELECT account, complete FROM sdk_outbox_handoff"),
              std::vector<std::string>{"a|1"});
    const std::vector<SdkOutboxEntry> expected = {
        {{"p1", 1}, "你好 \"q\"", std::nullopt, 3, 0},
        {{"g1", 2}, "in flight", std::nullopt, 7, 1},
        {{"p2", 1}, "failed", std::nullopt, 9, 2},
    };
    EXPECT_EQ(all_entries(local), expected);
    // The other account's rows wait for its own opening.
    auto other = open_local("b");
    EXPECT_EQ(all_entries(other),
              (std::vector<SdkOutboxEntry>{{{"p1", 1}, "other", std::nullopt, 4, 0}}));
}

TEST_F(LocalCacheTest, AFailedImportIsResumedFromTheSnapshot) {
    {
        auto db = open();
        make_old_outbox(db.connection);
        add_old_row(db.connection, 1, "a", "p1", 1, "first", 0);
        // A body that no longer unprotects stops the import after the snapshot was taken.
        run(db.connection,
            "INSERT INTO outbox_v1 (id, server, account, channel, kind, body, state) VALUES (2, "
            "'s', 'a', 'p1', 1, x'00', 0)");
    }
    // Called directly because this open has to fail.
    auto failed = open_local_cache("s", "a");
    ASSERT_FALSE(failed);
    {
        auto db = open();
        // 0 marks a hand-over that has started but not finished. Both rows are already at 1 by
        // now, so their original state can be learned only from the snapshot.
        EXPECT_EQ(rows(db.connection, "SELECT complete FROM sdk_outbox_handoff"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(rows(db.connection, "SELECT id, state FROM outbox_v1 ORDER BY id"),
                  (std::vector<std::string>{"1|1", "2|1"}));
        // Repairing the body in outbox_v1 is enough for the resumed import, which therefore reads
        // bodies from the table and not from a copy made earlier.
        auto body = cache::protect_text("second");
        ASSERT_TRUE(
            cache::execute(db.connection, "UPDATE outbox_v1 SET body = ?1 WHERE id = 2", {*body}));
        // A later row of the account is not part of the snapshot.
        add_old_row(db.connection, 5, "a", "p1", 1, "late", 0);
    }
    auto local = open_local();
    // Both entries come back as 0 although the table says 1, and the late row 5 is left out.
    EXPECT_EQ(all_entries(local), (std::vector<SdkOutboxEntry>{
                                      {{"p1", 1}, "first", std::nullopt, 1, 0},
                                      {{"p1", 1}, "second", std::nullopt, 2, 0},
                                  }));
    EXPECT_EQ(rows(local.cache.connection, "SELECT complete FROM sdk_outbox_handoff"),
              std::vector<std::string>{"1"});
}

TEST_F(LocalCacheTest, AStoredTwoActsAsStartedAndTheImportIsTakenOnce) {
    {
        auto db = open();
        make_old_outbox(db.connection);
        add_old_row(db.connection, 1, "a", "p1", 1, "one", 0);
    }
    { auto local = open_local(); }
    {
        auto db = open();
        // Any value but 1 would do for an unfinished import; 2 is the one tried here. The next
        // open runs the import again over a store that already holds row 1.
        run(db.connection, "UPDATE sdk_outbox_handoff SET complete = 2");
    }
    auto local = open_local();
    // Still one entry, so repeating the import does not double a row, and the mark returns to 1.
    EXPECT_EQ(all_entries(local).size(), 1u);
    EXPECT_EQ(rows(local.cache.connection, "SELECT complete FROM sdk_outbox_handoff"),
              std::vector<std::string>{"1"});
}

TEST_F(LocalCacheTest, AMissingStoreAfterTheHandOverFailsEveryOpen) {
    { auto local = open_local(); }
    const std::string path = store_path("a");
    // remove() returns true only if the file existed, which also confirms that the path is the
    // right one.
    ASSERT_TRUE(std::filesystem::remove(path));
    // The second round shows that the first failure neither recreated the store nor reset the
    // hand-over record. An empty replacement would hide the loss of waiting messages.
    for (int round = 0; round < 2; ++round) {
        auto local = open_local_cache("s", "a");
        ASSERT_FALSE(local);
        EXPECT_EQ(local.error(), "已交接的 SDK 待发库缺失");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LocalCacheTest, AnInMemoryCacheCannotBeHandedOver) {
    auto db = cache::open_database_at(":memory:", "s", "a");
    ASSERT_TRUE(db);
    // A database in memory has no directory in which to place a store. The failed attempt leaves
    // the connection usable, and it is moved into the LocalCache next.
    EXPECT_EQ(hand_off_to_sdk(*db).error(), "无法定位待发缓存目录");
    auto local = LocalCache::without_store(std::move(*db));
    ASSERT_TRUE(local) << local.error();
    EXPECT_FALSE(local->sdk_store);
    // Without a store the old table is present, unlike in a new cache that has been handed over.
    EXPECT_TRUE(*outbox_table_exists(local->cache.connection));
}

TEST_F(LocalCacheTest, TwoThreadsOpeningOneAccountBothSucceedAndImportOnce) {
    {
        auto db = open();
        make_old_outbox(db.connection);
        for (int id = 1; id <= 20; ++id) {
            // The states cycle through 1, 2, 0 so that each one is imported under contention.
            add_old_row(db.connection, id, "a", "p1", 1, "m" + std::to_string(id), id % 3);
        }
    }
    // Each thread writes its own slot, so no lock is needed.
    std::string errors[2];
    const auto opener = [&](int slot) {
        auto local = open_local_cache("s", "a");
        errors[slot] = local ? "" : local.error();
    };
    {
        // The jthreads join at the end of this block, in time for the errors to be read below.
        std::jthread first(opener, 0);
        std::jthread second(opener, 1);
    }
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    auto local = open_local();
    const auto entries = all_entries(local);
    // Twenty and not forty: the two openers did not both add the rows.
    ASSERT_EQ(entries.size(), 20u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, i + 1);
        // Original states survive the race. Id 3 must be 0; a snapshot taken after the other
        // opener had moved the row would have recorded 1.
        EXPECT_EQ(entries[i].state, (i + 1) % 3);
    }
}

// The client gets a store of its own on the account's file; a failed open leaves the one it had.
TEST_F(LocalCacheTest, TheClientOpensItsOwnStoreOnTheAccountFile) {
    auto local = open_local("u1");
    ApiClient client;
    ASSERT_TRUE(open_account_store(client, local));
    ASSERT_NE(client.account_store(), nullptr);
    const tazu_store* first = client.account_store()->handle();
    // Two separate handles on one file: a draft written through the client's store shows up in the
    // cache's own.
    EXPECT_NE(first, local.sdk_store->handle());
    const ConversationKey key{"p1", kPersonConversation};
    ASSERT_TRUE(client.account_store()->put_or_confirm_pending_draft(key, "草稿", false));
    EXPECT_EQ(*local.sdk_store->list_pending_drafts(),
              (std::vector<StoreDraftRow>{{"p1", kPersonConversation, "草稿"}}));

    // Opening again still finds the draft, since it lives in the file and not in the handle.
    ASSERT_TRUE(open_account_store(client, local));
    ASSERT_NE(client.account_store(), nullptr);
    EXPECT_EQ(client.account_store()->list_pending_drafts()->size(), 1u);
    const tazu_store* kept = client.account_store()->handle();

    // On POSIX systems a removed file stays usable through handles already open, so the client's
    // current store keeps working while a new open finds the file missing.
    ASSERT_TRUE(std::filesystem::remove(store_path("u1")));
    auto in_memory = cache::open_database_at(":memory:", "s", "u1");
    ASSERT_TRUE(in_memory);
    auto older = LocalCache::without_store(std::move(*in_memory));
    ASSERT_TRUE(older) << older.error();
    // One cache whose store file is gone, and one in memory that has no path to derive a store
    // from.
    const std::pair<LocalCache*, std::string> failures[] = {
        {&local, "已交接的 SDK 待发库缺失"},
        {&*older, "无法定位 SDK 账号缓存目录"},
    };
    for (const auto& [cache, text] : failures) {
        const auto opened = open_account_store(client, *cache);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), text);
        ASSERT_NE(client.account_store(), nullptr);
        // The same handle as before the failure, so the old store was not closed and reopened; the
        // listing below shows that it still answers.
        EXPECT_EQ(client.account_store()->handle(), kept);
        EXPECT_TRUE(client.account_store()->list_pending_drafts());
    }
}

TEST(OutboxContentJsonTest, IsCompactTextThenWire) {
    using sdk_migration::outbox_content_json;
    // A missing wire is written as null, not left out.
    EXPECT_EQ(outbox_content_json("", std::nullopt), R"({"text":"","wire":null})");
    // The accented letter stays as it is, while the newline and quotes are escaped. The wire is
    // itself JSON but is embedded as a string, so its quotes are escaped too.
    EXPECT_EQ(outbox_content_json("é\n\"", std::string_view(R"({"type":1})")),
              "{\"text\":\"é\\n\\\"\",\"wire\":\"{\\\"type\\\":1}\"}");
}

}  // namespace
}  // namespace mirvok::core::outbox
