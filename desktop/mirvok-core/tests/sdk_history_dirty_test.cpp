// Pending history changes between a real cache file and the real store library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/sdk_migration/history_dirty.hpp"
#include "mirvok-core/sdk_migration/push_messages.hpp"

namespace mirvok::core::sdk_migration {
namespace {

using cache::test::CacheTest;

// Messages written to the cache leave their ids in sdk_history_dirty, and these tests check which
// of them go once the messages are projected into the account's store. The fixture opens account
// "me" on server "s" afresh for each test, and its helpers share that one cache and store handle.
// A test first stores messages through the cache, then projects or pushes them, and compares the
// entries left with the ids the store lists. The last test leaves the store aside and checks how a
// stored clear boundary is read back when it is absent, at the 32-bit limit, beyond it or
// negative.
ChatMessage message(std::string id, std::uint64_t seq) {
    ChatMessage m;
    m.sent_at = 1700000000;
    m.conversation = {"p1", 1};
    m.id = std::move(id);
    m.sender = "peer";
    // Reads m.id because id was moved from two lines above.
    m.text = "t" + m.id;
    m.seq = seq;
    m.content_type = 1;
    return m;
}

// Matches the signature of the store's projection function, so it can replace it in the handle's
// function table. It touches nothing, so the store stays as it was.
tazu_err refusing_project(tazu_store*, const tazu_message*, int32_t) {
    return TAZU_ERR_FAILED;
}

class HistoryDirtyTest : public CacheTest {
  protected:
    // Runs while the fixture is built, after the CacheTest base and before the test body. An
    // ASSERT macro can't be used in a lambda that returns a value, and without an account there is
    // nothing to return, so a failed open is reported and ends the whole test program.
    outbox::LocalCache local = [] {
        auto opened = outbox::open_local_cache("s", "me");
        if (!opened) {
            ADD_FAILURE() << opened.error();
            std::abort();
        }
        // The explicit move is needed: *opened is not a plain local name, so returning it bare
        // would copy.
        return std::move(*opened);
    }();

    // Lists entries of every conversation, sorted as text, so "14" comes before "abc".
    std::vector<std::string> dirty() {
        return rows(local.cache.connection, "SELECT id FROM sdk_history_dirty ORDER BY id");
    }
    // A failed ASSERT leaves just this helper; the calling test goes on.
    void store(std::vector<ChatMessage> messages) {
        auto done = cache::store_messages(local.cache, messages);
        ASSERT_TRUE(done) << done.error().text();
    }
    // Asks for the newest 30 visible messages, with 0 as "no upper bound". A failed read is logged
    // and gives an empty list.
    std::vector<std::string> store_ids() {
        auto& s = *local.sdk_store;
        auto page =
            s.visible_history(s.api().tazu_store_visible_history, {"p1", 1}, 0, 30, std::nullopt);
        EXPECT_TRUE(page) << page.error();
        std::vector<std::string> ids;
        for (const auto& m : page ? page->messages : std::vector<ChatMessage>{}) {
            ids.push_back(m.id);
        }
        return ids;
    }
};

TEST_F(HistoryDirtyTest, EntriesGoOnlyWhenTheStoreAcceptsTheMessage) {
    const std::vector<ChatMessage> batch = {message("11", 1), message("abc", 2),
                                            message("13", 4294967296ULL), message("14", 3)};
    store(batch);
    // Storing the same message twice must still leave one entry: 11 appears once in the list
    // below.
    store({message("11", 1)});
    EXPECT_EQ(dirty(), (std::vector<std::string>{"11", "13", "14", "abc"}));

    // A refusing store leaves every entry.
    const auto real = local.sdk_store->api().tazu_store_project_confirmed;
    // Swaps the function in this handle's own table, so it has to be put back before the real
    // projections further down.
    local.sdk_store->api().tazu_store_project_confirmed = refusing_project;
    // The flags run parallel to the batch, one per message; 0 leaves that message out.
    auto refused = project_confirmed_batch(*local.sdk_store, local.cache, batch,
                                           std::vector<std::uint8_t>{1, 1, 1, 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "SDK 历史更新失败 (7)");
    EXPECT_EQ(dirty().size(), 4u);
    local.sdk_store->api().tazu_store_project_confirmed = real;

    auto one = project_confirmed_message(*local.sdk_store, local.cache, batch[0]);
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(dirty(), (std::vector<std::string>{"13", "14", "abc"}));
    // Message 11 has gone through already, so its flag is 0; of the other three just 14 has both a
    // numeric id and a sequence that fits in 32 bits.
    auto rest = project_confirmed_batch(*local.sdk_store, local.cache, batch,
                                        std::vector<std::uint8_t>{0, 1, 1, 1});
    ASSERT_TRUE(rest) << rest.error();
    // The id that is no number and the sequence beyond 32 bits stay for the bridge.
    EXPECT_EQ(dirty(), (std::vector<std::string>{"13", "abc"}));
    // Newest first by sequence: 14 has 3 and 11 has 1.
    EXPECT_EQ(store_ids(), (std::vector<std::string>{"14", "11"}));
    // With no message there is nothing to project, and that counts as success.
    EXPECT_TRUE(project_confirmed_message(*local.sdk_store, local.cache, std::nullopt));
}

TEST_F(HistoryDirtyTest, NothingToProjectOpensNoTransaction) {
    store({message("21", 1)});
    auto other = raw(cache_path());
    // Takes the cache file's write lock on a second connection. If the projection below tried to
    // write to the cache, it would run into this lock and fail.
    run(other, "BEGIN IMMEDIATE");
    const std::vector<ChatMessage> batch = {message("21", 1)};
    EXPECT_TRUE(project_confirmed_batch(*local.sdk_store, local.cache, batch,
                                        std::vector<std::uint8_t>{0}));
    // The push below has to delete its entry from the cache, so the lock must be gone by then.
    run(other, "ROLLBACK");
    EXPECT_EQ(dirty(), std::vector<std::string>{"21"});
    // Pushing reads the row afresh through its own store handle.
    auto pushed = push_messages(local.cache, batch);
    ASSERT_TRUE(pushed) << pushed.error();
    EXPECT_TRUE(dirty().empty());
    EXPECT_EQ(store_ids(), std::vector<std::string>{"21"});
}

TEST_F(HistoryDirtyTest, ClearCursorsAreReadWithinTheStoreRange) {
    auto& db = local.cache.connection;
    // With no clear stored, the plain reader answers 0 while the _opt reader reports no_rows, so
    // only the latter tells "no clear" from a value.
    EXPECT_EQ(*cleared_through_seq(db, "s", "me", "p1", 1), 0u);
    EXPECT_EQ(cleared_through_seq_opt(db, "s", "me", "p1", 1).error().kind(),
              cache::ErrorKind::no_rows);
    struct Case {
        // Spliced into the SQL as text, which lets a case hold a negative number or one beyond 32
        // bits.
        std::string stored;
        std::optional<std::uint32_t> cursor;
        std::uint64_t opt;
    };
    // 4294967295 is the largest 32-bit value and passes both readers. One more is refused by the
    // plain reader but returned whole by the _opt one; -3 is refused by the first and read as 0 by
    // the second.
    for (const Case& c : std::vector<Case>{{"4294967295", 4294967295u, 4294967295ULL},
                                           {"4294967296", std::nullopt, 4294967296ULL},
                                           {"-3", std::nullopt, 0}}) {
        run(db,
            "INSERT OR REPLACE INTO history_clear_v1 (server, account, channel, kind, "
            "through_seq) VALUES ('s', 'me', 'p1', 1, " +
                c.stored + ")");
        const auto cursor = cleared_through_seq(db, "s", "me", "p1", 1);
        // Turns a failure into nullopt, so value and refusal are compared in one check.
        EXPECT_EQ(cursor ? std::optional(*cursor) : std::nullopt, c.cursor) << c.stored;
        if (!cursor) {
            EXPECT_EQ(cursor.error().kind(), cache::ErrorKind::integer_out_of_range);
        }
        EXPECT_EQ(*cleared_through_seq_opt(db, "s", "me", "p1", 1), c.opt) << c.stored;
    }
}

}  // namespace
}  // namespace mirvok::core::sdk_migration
