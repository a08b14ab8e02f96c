// Clears, deletes and pending entries carried from a real cache file into the real store.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "mirvok-core/sdk_migration/history_push.hpp"
#include "mirvok-core/sdk_migration/push_messages.hpp"
#include "sdk_history_test_support.hpp"

namespace mirvok::core::sdk_migration {
namespace {

using test::kP1;
using test::text_message;

// Carries clears, deletes and pending messages from the cache to the store and checks both ends
// after each push. Five messages are stored in the cache first; tests that need them in the store
// push them before going on. Clears and deletes are written to the cache by SQL, leave entries in
// sdk_history_dirty, and lose them once a push has gone through. A clear's entry has the empty id,
// so it sorts first. A push that fails or finds no store must leave its entries, since they are
// what a later flush works from.
class HistoryPushTest : public test::HistoryStoreTest {
  protected:
    void SetUp() override {
        for (int i = 1; i <= 5; ++i) {
            five.push_back(text_message(std::to_string(i), i));
        }
        store(five);
    }
    // Returns the outcome so that the test can stop on it; an ASSERT in here would leave just the
    // helper.
    bool push_five() {
        auto pushed = push_messages(db(), five);
        EXPECT_TRUE(pushed) << pushed.error();
        return bool(pushed);
    }
    std::vector<ChatMessage> five;
};

TEST_F(HistoryPushTest, AClearRaisesTheStoreBoundaryToTheLargerOneAndDropsOnlyItsEntry) {
    // Takes the five message entries away first, so the clear's entry is the only one the checks
    // below can find.
    ASSERT_TRUE(push_five());
    struct Case {
        std::uint64_t stored;
        std::uint64_t given;
        std::vector<std::string> visible;
    };
    // The stored clear may be ahead of the one a caller pushes: the store takes the larger.
    for (const Case& c : std::vector<Case>{{2, 2, {"5", "4", "3"}}, {4, 3, {"5"}}}) {
        clear_through(c.stored);
        ASSERT_EQ(dirty().front(), "");
        auto pushed = push_history_clear(db(), kP1, c.given);
        ASSERT_TRUE(pushed) << pushed.error().text();
        EXPECT_EQ(store_ids(), c.visible) << c.stored;
        EXPECT_TRUE(dirty().empty());
    }
}

TEST_F(HistoryPushTest, AClearOfZeroOrBeyondThirtyTwoBitsPushesNothing) {
    clear_through(3);
    // A clear of 0 does nothing and succeeds. It doesn't fall back to the stored clear of 3, whose
    // entry stays.
    EXPECT_TRUE(push_history_clear(db(), kP1, 0));
    auto refused = push_history_clear(db(), kP1, 4294967296ULL);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), kClearOutOfRangeText);
    EXPECT_EQ(dirty(), (std::vector<std::string>{"", "1", "2", "3", "4", "5"}));
}

TEST_F(HistoryPushTest, ADeleteHidesOnlyDeletedPositiveIdsAndTheFlushTakesTheRest) {
    ASSERT_TRUE(push_five());
    mark_deleted("2");
    mark_deleted("abc");
    // One id of each sort: 2 is numeric and deleted, "abc" is deleted but no number, and 4 is
    // numeric but was not deleted in the cache.
    const std::vector<std::string> ids = {"2", "abc", "4"};
    auto pushed = push_message_delete(db(), kP1, ids);
    ASSERT_TRUE(pushed) << pushed.error().text();
    EXPECT_EQ(store_ids(), (std::vector<std::string>{"5", "4", "3", "1"}));
    // "abc" is no number and 4 was never deleted: their entries wait.
    EXPECT_EQ(dirty(), std::vector<std::string>{"abc"});
    auto flushed = flush_channel_history(db(), kP1, 0);
    ASSERT_TRUE(flushed) << flushed.error();
    // The flush drops the entry of "abc" too, so an id the store can't take doesn't wait forever.
    EXPECT_TRUE(dirty().empty());
}

TEST_F(HistoryPushTest, WithoutAStoreFileOrACacheFileEveryPushSucceedsAndTheEntriesStay) {
    clear_through(3);
    mark_deleted("2");
    auto plain = open("s", "me");
    std::filesystem::remove(store_path());
    const std::vector<std::string> ids = {"2"};
    EXPECT_TRUE(push_history_clear(plain, kP1, 3));
    EXPECT_TRUE(push_message_delete(plain, kP1, ids));
    EXPECT_TRUE(flush_channel_history(plain, kP1, 0));
    EXPECT_FALSE(std::filesystem::exists(store_path()));
    // Five messages and the clear. The delete of 2 adds none, as it shares the entry message 2
    // already has.
    EXPECT_EQ(dirty().size(), 6u);

    // A cache in memory has no file, so there is no place beside it for a store; the pushes still
    // succeed.
    auto memory = cache::open_database_at(":memory:", "s", "me");
    ASSERT_TRUE(memory) << memory.error();
    EXPECT_TRUE(push_history_clear(*memory, kP1, 3));
    EXPECT_TRUE(flush_channel_history(*memory, kP1, 0));
}

TEST_F(HistoryPushTest, APushRepeatedAfterAFailedCommitLeavesTheStoreAsOnePush) {
    clear_through(1);
    mark_deleted("3");
    const std::vector<std::string> ids = {"4", "5"};
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool()> push;
        std::vector<std::string> visible;
    };
    // The cases build on each other and must keep this order. With the clear at 1 and 3 deleted,
    // the flush shows 5, 4 and 2; the clear through 4 leaves 5; deleting 4 and 5 leaves nothing.
    const std::vector<Case> cases = {
        {"flush",
         [] {},
         [&] { return bool(flush_channel_history(db(), kP1, 0)); },
         {"5", "4", "2"}},
        {"clear",
         [&] { clear_through(4); },
         [&] { return bool(push_history_clear(db(), kP1, 4)); },
         {"5"}},
        {"delete",
         [&] { mark_deleted("4"), mark_deleted("5"); },
         [&] { return bool(push_message_delete(db(), kP1, ids)); },
         {}},
    };
    for (const Case& c : cases) {
        c.change();
        const auto before = dirty();
        ASSERT_FALSE(before.empty()) << c.name;
        // The hook refuses one commit: it sees 1, returns 1, which makes SQLite roll back, and
        // leaves 0. At 0 or below it lets commits through.
        int refusals = 1;
        sqlite3_commit_hook(
            db().connection.handle(),
            [](void* left) { return (*static_cast<int*>(left))-- > 0 ? 1 : 0; }, &refusals);
        const bool failed = !c.push();
        // Removed at once, because the hook holds a pointer to a local of this loop and the
        // repeated push has to commit.
        sqlite3_commit_hook(db().connection.handle(), nullptr, nullptr);
        EXPECT_TRUE(failed) << c.name;
        // The rollback must bring back every entry, or the second push would have nothing to work
        // from.
        EXPECT_EQ(dirty(), before) << c.name;
        EXPECT_TRUE(c.push()) << c.name;
        EXPECT_EQ(store_ids(), c.visible) << c.name;
        EXPECT_TRUE(dirty().empty()) << c.name;
    }
}

using HistoryFlushTest = test::HistoryStoreTest;

TEST_F(HistoryFlushTest, ThreeHundredEntriesFlushAs256ClearThenDeletesThenThePageThenTheRest) {
    std::vector<ChatMessage> messages;
    for (int i = 1; i <= 290; ++i) {
        messages.push_back(text_message(std::to_string(i), i));
    }
    store(messages);
    clear_through(5);
    // These ids belong to no stored message, so each delete adds an entry: 290 messages, 1 clear
    // and 9 deletes make 300.
    for (int i = 1001; i <= 1009; ++i) {
        mark_deleted(std::to_string(i));
    }
    ASSERT_EQ(dirty().size(), 300u);

    auto flushed = flush_channel_history(db(), kP1, 0);
    ASSERT_TRUE(flushed) << flushed.error();
    // The clear, 9 deleted ids and the page's 30 ids go first; 216 of the other 250 ids follow
    // by id text, and the last 44 of them wait.
    std::vector<std::string> rest;
    // Messages 1 to 260 lie outside the newest page of 261 to 290. Of a flush's 256 entries, 1 + 9
    // + 30 go first, which leaves 216 for these and 44 waiting.
    for (int i = 1; i <= 260; ++i) {
        rest.push_back(std::to_string(i));
    }
    // Sorted as text, like the flush, so "10" comes before "2". The last 44 are the ids that begin
    // with 6, 7, 8 or 9: eleven for each digit, such as 6 and 60 to 69.
    std::sort(rest.begin(), rest.end());
    const std::vector<std::string> left(rest.end() - 44, rest.end());
    EXPECT_EQ(dirty(), left);
    EXPECT_EQ(store_ids(), range(261, 290));
    // The 44 left fit into one more flush.
    auto second = flush_channel_history(db(), kP1, 0);
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(dirty().empty());
    // The clear reached the store: nothing at or below 5 is visible.
    EXPECT_EQ(store_ids(kP1, 7), (std::vector<std::string>{"6"}));
}

}  // namespace
}  // namespace mirvok::core::sdk_migration
