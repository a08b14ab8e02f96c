// History pages and the local search served from the real store of a real cache file.
#include <gtest/gtest.h>

#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/sdk_migration/history_pages.hpp"
#include "mirvok-core/synced_cache/local_search.hpp"
#include "sdk_history_test_support.hpp"

namespace mirvok::core::sdk_migration {
namespace {

using test::kP1;
using test::text_message;

// Reads history pages and search results for an account whose forty messages start out in the
// cache alone; a test that needs them in the store runs the import first. A page is taken straight
// from the store when it is complete and nothing is pending for it. Otherwise pending entries are
// flushed, and where that isn't enough the page is rebuilt from the cache. Searches depend on the
// import too, and they also flush waiting conversations before they answer. Pages hold thirty
// messages and searches twenty hits, both newest first, and reads within a test share one kept
// store object.
class HistoryPagesTest : public test::HistoryStoreTest {
  protected:
    // Id and sequence agree, and the send time rises with them. Forty messages give one full page,
    // 11 to 40, and a short one, 1 to 10.
    void SetUp() override {
        std::vector<ChatMessage> messages;
        for (int i = 1; i <= 40; ++i) {
            messages.push_back(text_message(std::to_string(i), i));
        }
        store(messages);
    }
    void import() {
        auto imported = import_history_into_sdk("s", "me", cache_path());
        ASSERT_TRUE(imported) << imported.error();
    }
    // "served" with the ids, "not served", or the failure text; read through the store the test
    // keeps, as the history thread keeps one, so that it must see what other handles wrote.
    std::string from_store(std::uint64_t before_seq = 0) {
        // Two layers: the outer one holds a failure, the inner one is empty when the store can't
        // serve the page. A before_seq of 0 asks for the newest page.
        auto page = load_history_page_from_sdk(db(), kept_, kP1, before_seq);
        if (!page) {
            return page.error();
        }
        if (!*page) {
            return "not served";
        }
        std::string ids;
        for (const auto& m : (*page)->messages) {
            ids += (ids.empty() ? "" : ",") + m.id;
        }
        return ids;
    }
    // Same format as from_store, so the two strings can be compared directly.
    static std::string joined(const std::vector<std::string>& ids) {
        std::string out;
        for (const auto& id : ids) {
            out += (out.empty() ? "" : ",") + id;
        }
        return out;
    }

    // Lives as long as the fixture, so a later read in a test meets whatever state an earlier one
    // left.
    KeptAccountStore kept_;
};

TEST_F(HistoryPagesTest, BeforeTheImportPagesComeFromTheCacheAndTheSearchIsRefused) {
    EXPECT_EQ(from_store(), "not served");
    EXPECT_FALSE(read_history_page_via_sdk(db(), kept_, kP1, 0));
    auto rebuilt = rebuild_history_page_in_sdk(db(), kept_, kP1, 0);
    ASSERT_FALSE(rebuilt);
    EXPECT_EQ(rebuilt.error(), "SDK 历史基线迁移尚未完成");
    // Falls back to the cache, so the newest page is available even before the import.
    auto latest = load_latest_history_page(db(), kept_, kP1);
    ASSERT_TRUE(latest) << latest.error().text();
    EXPECT_EQ(ids_of(*latest), range(11, 40));
    auto search = search_local_messages(db(), std::nullopt, "text", 1);
    ASSERT_FALSE(search);
    EXPECT_EQ(search.error(), "本地消息索引尚未准备好");
    // None of the refused or redirected reads may drop an entry: the forty messages still wait for
    // the store.
    EXPECT_EQ(dirty().size(), 40u);
}

TEST_F(HistoryPagesTest, AnImportedPageIsServedInAReadOnlyTransaction) {
    import();
    EXPECT_EQ(from_store(), joined(range(11, 40)));
    // The bound is exclusive: before 11 means 1 to 10.
    EXPECT_EQ(from_store(11), joined(range(1, 10)));
    EXPECT_FALSE(db().connection.in_transaction());
    // Inside a caller's transaction the check runs in it and leaves it open.
    run(db().connection, "BEGIN IMMEDIATE");
    EXPECT_EQ(from_store(), joined(range(11, 40)));
    EXPECT_TRUE(db().connection.in_transaction());
    run(db().connection, "ROLLBACK");
    // Here 0 is a real bound with nothing below it, unlike the store read above, where it means
    // the newest page.
    auto before = load_history_page_before(db(), kP1, 0);
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->empty());
    // One above the largest signed 64-bit number. This is an error, not "not served", so it
    // doesn't look like a page to fetch elsewhere.
    EXPECT_EQ(from_store(9223372036854775808ULL), std::string(kOutOfRangeText));
}

TEST_F(HistoryPagesTest, APendingEditIsFlushedAndThenServed) {
    import();
    ChatMessage edited = text_message("35", 35);
    edited.text = "edited";
    edited.edited = true;
    // Storing the known id 35 again leaves a new entry, and while it waits the store's older text
    // must not be served.
    store({edited});
    EXPECT_EQ(from_store(), "not served");
    auto page = read_history_page_via_sdk(db(), kept_, kP1, 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(ids_of(*page), range(11, 40));
    // The page starts at 40, so index 5 is message 35.
    EXPECT_EQ((*page)[5].text, "edited");
    EXPECT_TRUE((*page)[5].edited);
    EXPECT_TRUE(dirty().empty());
}

TEST_F(HistoryPagesTest, APageTheStoreLacksAMessageOfIsRebuiltFromTheCache) {
    import();
    // An own message the cache holds and the store never got, with no entry left to flush.
    ChatMessage own = text_message("41", 41);
    own.sender = "me";
    store({own});
    // With the entry gone a flush has nothing to carry, so message 41 can reach the store through
    // a rebuild alone.
    sql("DELETE FROM sdk_history_dirty");
    EXPECT_EQ(from_store(), "not served");
    // Flushing doesn't help here, so the page is still not served.
    EXPECT_FALSE(read_history_page_via_sdk(db(), kept_, kP1, 0));
    auto latest = load_latest_history_page(db(), kept_, kP1);
    ASSERT_TRUE(latest) << latest.error().text();
    EXPECT_EQ(ids_of(*latest), range(12, 41));
    // The rebuild wrote to the store as well: the direct read that failed before now succeeds.
    EXPECT_EQ(from_store(), joined(range(12, 41)));
    EXPECT_EQ(store_ids(), range(12, 41));
}

TEST_F(HistoryPagesTest, SearchKeywordsAndPagesAreCheckedFirst) {
    struct Case {
        std::string keyword;
        std::uint32_t page;
        std::string text;
    };
    // No import has run, so input that passes the checks is recognised by the "index not ready"
    // text instead of a result.
    const std::string refused = "请输入 1 至 200 个字符的搜索词";
    std::string longest;
    // Each of these characters takes three bytes in UTF-8, so the limit of 200 is shown to count
    // characters, not bytes.
    for (int i = 0; i < 200; ++i) {
        longest += "字";
    }
    // Blanks are trimmed before counting, the wide space U+3000 included, so 200 characters
    // between spaces pass. At twenty hits a page, page 107374183 skips 2147483640 hits, which
    // still fits a signed 32-bit number; the next page would skip 2147483660. Page 2147483650
    // doesn't fit one by itself and gets the other text.
    for (const Case& c : std::vector<Case>{
             {"", 1, refused},
             {" \u3000\t", 1, refused},
             {longest + "字", 1, refused},
             {" " + longest + " ", 1, "本地消息索引尚未准备好"},
             {"text", 0, "无效搜索页码"},
             {"text", 2147483650u, std::string(kOutOfRangeText)},
             {"text", 107374184u, "无效搜索页码"},
             {"text", 107374183u, "本地消息索引尚未准备好"},
         }) {
        auto result = search_local_messages(db(), std::nullopt, c.keyword, c.page);
        ASSERT_FALSE(result) << c.keyword;
        EXPECT_EQ(result.error(), c.text) << c.keyword << " " << c.page;
    }
}

TEST_F(HistoryPagesTest, SearchPagesHoldTwentyHitsNewestFirst) {
    import();
    // The keyword is trimmed at the ends and matched without regard to case; naming a conversation
    // limits the search to it.
    auto first = search_local_messages(db(), kP1, "  TEXT 1", 1);
    ASSERT_TRUE(first) << first.error();
    // "text 1", "text 10".."text 19": eleven hits, newest first, titled by the conversation id.
    ASSERT_EQ(first->hits.size(), 11u);
    EXPECT_FALSE(first->has_more);
    EXPECT_EQ(first->hits.front(), (MessageSearchHit{kP1, "19", "p1", "peer", "text 19", 19}));
    EXPECT_EQ(first->hits.back().id, "1");

    auto all = search_local_messages(db(), std::nullopt, "text", 1);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->hits.size(), 20u);
    EXPECT_TRUE(all->has_more);
    EXPECT_EQ(all->hits.front().id, "40");
    auto second = search_local_messages(db(), std::nullopt, "text", 2);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->hits.size(), 20u);
    EXPECT_EQ(second->hits.front().id, "20");
    // The second page is full, yet nothing follows it, so has_more can't be judged by a page
    // holding twenty hits.
    EXPECT_FALSE(second->has_more);
}

TEST_F(HistoryPagesTest, ASearchFlushesFourPendingConversationsAndRefusesWhileMoreWait) {
    import();
    for (int i = 1; i <= 5; ++i) {
        const ConversationKey c{"q" + std::to_string(i), 1};
        // Stored after the import, so each of the five conversations has an entry of its own
        // waiting.
        store({text_message(std::to_string(100 + i), 1, c)});
    }
    auto refused = search_local_messages(db(), std::nullopt, "text 10", 1);
    // One search flushes q1 to q4 and then refuses because q5 still waits. The work is kept, so
    // the repeated search has one conversation left to flush and can answer.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "本地消息正在同步，请稍后重试");
    EXPECT_TRUE(dirty({"q4", 1}).empty());
    EXPECT_EQ(dirty({"q5", 1}), std::vector<std::string>{"105"});
    auto found = search_local_messages(db(), std::nullopt, "text 10", 1);
    ASSERT_TRUE(found) << found.error();
    // "text 10" of p1 was sent last; 105..101 of q5..q1 follow by id.
    ASSERT_EQ(found->hits.size(), 6u);
    EXPECT_EQ(found->hits.front().conversation, kP1);
    EXPECT_EQ(found->hits[1].id, "105");
    EXPECT_EQ(found->hits[1].title, "q5");
}

}  // namespace
}  // namespace mirvok::core::sdk_migration
