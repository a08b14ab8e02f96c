/*
 * Exercises message search, reminder sync and reminder completion against scripted HTTP replies,
 * checking both the request bodies and the parsed results. Tests queue replies through the fixture
 * before calling the function under test, then read the recorded requests back. Small builders
 * produce the JSON for search hits and reminders, so a case spells out just the fields it is
 * about. Request counts matter as much as results: they show that bad input is refused before
 * sending and that paging and batching stop where they should.
 */
#include "mirvok-core/messages/search_reminders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages_test_support.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

// The payload is JSON carried inside a JSON string. The raw literal keeps its backslashes, so the
// quotes arrive already escaped; a payload passed in by a caller must be escaped the same way.
std::string hit(std::uint64_t seq, const char* channel = "g1",
                const char* payload_json = R"({\"type\":1,\"content\":\"a <mark>b</mark>\"})") {
    return R"({"message_id":"m)" + std::to_string(seq) + R"(","message_seq":)" +
           std::to_string(seq) + R"(,"from_uid":"u","payload_json":")" + payload_json +
           R"(","channel":{"channel_id":")" + channel +
           R"(","channel_type":2,"channel_name":"Team"}})";
}

using SearchRemindersTest = RestSessionTest;

TEST_F(SearchRemindersTest, SearchSendsTheTrimmedKeywordAndChecksItsLength) {
    answer("POST", "search/global", 200, R"({"messages":[]})");
    ASSERT_TRUE(search_messages(client_, std::nullopt, "  hi ", 1));
    EXPECT_EQ(last_request().body,
              R"({"keyword":"hi","page":1,"limit":20,"only_message":1,"content_type":[]})");
    // The limit counts characters, not bytes: 200 of these take 600 bytes in UTF-8 and still pass.
    ASSERT_TRUE(search_messages(client_, kGroup, repeat("字", 200), 3));
    EXPECT_EQ(last_request().body, R"({"keyword":")" + repeat("字", 200) +
                                       R"(","page":3,"limit":20,"only_message":1,)"
                                       R"("content_type":[],"channel_id":"g1","channel_type":2})");
    // One character too many, a keyword that trims to nothing, and page 0 share one error text.
    for (const auto& [keyword, page] :
         {std::pair{repeat("字", 201), 1u}, std::pair{std::string("  "), 1u},
          std::pair{std::string("a"), 0u}}) {
        EXPECT_EQ(search_messages(client_, std::nullopt, keyword, page).error(),
                  "请输入 1 至 200 个字符的搜索词");
    }
    // Still the two successful searches, so the three rejected calls sent nothing.
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(SearchRemindersTest, SearchReadsHitsAndHasMore) {
    // Odd numbers go to g1 and even ones to g2, so a search limited to g1 keeps 10 of the 20.
    std::string twenty = "[";
    for (int i = 1; i <= 20; ++i) {
        twenty += (i > 1 ? "," : "") + hit(i, i % 2 ? "g1" : "g2");
    }
    twenty += "]";
    // A reply may be a bare array or an object, and null messages count as empty. Without
    // has_more, the answer follows the unfiltered count: 20 received hits fill the limit of 20, so
    // more is expected although 10 remain after filtering. An explicit has_more wins over that.
    const struct {
        std::string reply;
        std::size_t hits;
        bool has_more;
    } cases[] = {
        {"[" + hit(1) + "]", 1, false},
        {R"({"messages":[)" + hit(1) + R"(],"has_more":true})", 1, true},
        {R"({"messages":null})", 0, false},
        {R"({"messages":)" + twenty + "}", 10, true},
        {R"({"messages":)" + twenty + R"(,"has_more":false})", 10, false},
        {twenty, 10, true},
    };
    for (const auto& c : cases) {
        answer("POST", "search/global", 200, c.reply);
        const auto page = search_messages(client_, kGroup, "b", 1);
        ASSERT_TRUE(page) << page.error();
        EXPECT_EQ(page->hits.size(), c.hits) << c.reply;
        EXPECT_EQ(page->has_more, c.has_more) << c.reply;
    }
    // Without a conversation the hit needs no channel match. The mark tags are stripped from the
    // text and the title comes from channel_name.
    answer("POST", "search/global", 200, "[" + hit(4) + "]");
    const auto page = search_messages(client_, std::nullopt, "b", 1);
    ASSERT_EQ(page->hits.size(), 1u);
    EXPECT_EQ(page->hits[0].text, "a b");
    EXPECT_EQ(page->hits[0].title, "Team");
    EXPECT_EQ(page->hits[0].message_seq, 4u);

    // An object in place of the list is a format error, unlike null above.
    answer("POST", "search/global", 200, R"({"messages":{}})");
    EXPECT_EQ(search_messages(client_, std::nullopt, "b", 1).error(), "消息搜索响应格式错误");
}

// `extra` holds raw JSON members without a leading comma. An empty one leaves just version and id,
// as in {"version":5,"id":1}.
std::string reminder(std::uint64_t version, std::int64_t id, const std::string& extra) {
    return R"({"version":)" + std::to_string(version) + R"(,"id":)" + std::to_string(id) +
           (extra.empty() ? "" : "," + extra) + "}";
}

// A page of 100 items equals the requested limit, which makes the sync ask for another.
// full_page(1) has versions 1 to 100 and ids 1001 to 1100, so pages with consecutive ranges share
// no id.
std::string full_page(std::uint64_t first_version) {
    std::string page = "[";
    for (std::uint64_t i = 0; i < 100; ++i) {
        page += (i ? "," : "") + reminder(first_version + i,
                                          1000 + static_cast<std::int64_t>(first_version + i),
                                          R"("channel_id":"u2","channel_type":1)");
    }
    return page + "]";
}

// Ten items fold down to ids 3, 7 and 8. Dropped are id 4 (group g9 was not asked for), id 5 (done
// later), id 6 (reminder type 1 published by "me"), id 0, id 9 (channel type 3) and id 10 (no
// channel_id). The done item names no channel, so removal goes by id alone.
TEST_F(SearchRemindersTest, ReminderSyncFoldsItemsInOrder) {
    answer_next(reply(
        200,
        "[" +
            reminder(
                1, 7,
                R"("channel_id":"u2","channel_type":1,"text":"seven","message_seq":4,"is_locate":1)") +
            "," + reminder(2, 3, R"("channel_id":"g1","channel_type":2)") + "," +
            reminder(3, 4, R"("channel_id":"g9","channel_type":2)") + "," +
            reminder(4, 5, R"("channel_id":"u2","channel_type":1)") + "," +
            reminder(5, 5, R"("done":1)") + "," +
            reminder(6, 6,
                     R"("channel_id":"u2","channel_type":1,"reminder_type":1,"publisher":"me")") +
            "," +
            reminder(7, 8,
                     R"("channel_id":"u2","channel_type":1,"reminder_type":1,"publisher":"you")") +
            "," + reminder(8, 0, R"("channel_id":"u2","channel_type":1)") + "," +
            reminder(9, 9, R"("channel_id":"u2","channel_type":3)") + "," +
            reminder(10, 10, R"("channel_type":1)") + "]"));
    const auto synced = sync_reminders(client_, {"g1"});
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_EQ(last_request().body, R"({"version":0,"limit":100,"channel_ids":["g1"]})");
    ASSERT_EQ(synced->size(), 3u);
    // The result is ordered by id, not by arrival: id 7 came first but stands second.
    EXPECT_EQ((*synced)[0], (ServerReminder{{"g1", 2}, "", 3, 0, false, false}));
    EXPECT_EQ((*synced)[1], (ServerReminder{{"u2", 1}, "seven", 7, 4, true, false}));
    EXPECT_EQ((*synced)[2], (ServerReminder{{"u2", 1}, "", 8, 0, false, true}));
}

TEST_F(SearchRemindersTest, ReminderVersionsMustAdvanceAcrossPages) {
    // An equal version is not an advance, even within one page.
    answer_next(reply(200, "[" + reminder(5, 1, "") + "," + reminder(5, 2, "") + "]"));
    EXPECT_EQ(sync_reminders(client_, {}).error(), "消息提醒版本未递增");

    // The second request continues from version 100, the last one seen, so an item that repeats
    // 100 is refused.
    answer_next(reply(200, full_page(1)));
    answer_next(reply(200, "[" + reminder(100, 1, "") + "]"));
    EXPECT_EQ(sync_reminders(client_, {}).error(), "消息提醒版本未递增");
    EXPECT_EQ(JsonValue::parse(last_request().body)["version"], 100);

    // An item without a version fails the same check.
    answer_next(reply(200, R"([{"id":1}])"));
    EXPECT_EQ(sync_reminders(client_, {}).error(), "消息提醒版本未递增");

    answer_next(reply(200, full_page(1)));
    answer_next(reply(200, "[" + reminder(101, 1, R"("channel_id":"u2","channel_type":1)") + "]"));
    const auto two_pages = sync_reminders(client_, {});
    ASSERT_TRUE(two_pages) << two_pages.error();
    EXPECT_EQ(two_pages->size(), 101u);
    // Id 1 arrived last, on the second page, yet leads the list: sorting spans all pages.
    EXPECT_EQ(two_pages->front().id, 1);

    answer_next(reply(200, "{}"));
    EXPECT_EQ(sync_reminders(client_, {}).error(), "消息提醒响应格式错误");
}

TEST_F(SearchRemindersTest, ReminderSyncStopsAfterAHundredFullPages) {
    // Page starts run 1, 101, 201 and so on, so versions keep advancing and the page limit is what
    // ends the sync. One reply more than the limit is queued.
    for (std::uint64_t page = 0; page < 101; ++page) {
        answer_next(reply(200, full_page(1 + page * 100)));
    }
    const std::size_t before = requests().size();
    EXPECT_EQ(sync_reminders(client_, {}).error(), "消息提醒分页超过限制");
    EXPECT_EQ(requests().size() - before, 100u);
}

TEST_F(SearchRemindersTest, CompletionRunsInBatchesAndStopsAtTheFirstFailure) {
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 1; i <= 250; ++i) {
        ids.push_back(i);
    }
    answer("POST", "message/reminder/done", 200, "{}");
    ASSERT_TRUE(complete_reminders(client_, ids));
    // 250 ids go out as 100, 100 and 50, each body a bare JSON array in the given order.
    auto all = requests();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(JsonValue::parse(all[0].body).size(), 100u);
    EXPECT_EQ(JsonValue::parse(all[1].body).front(), 101);
    EXPECT_EQ(JsonValue::parse(all[2].body).size(), 50u);
    EXPECT_EQ(JsonValue::parse(all[2].body).back(), 250);

    // These queued replies come before the standing one set above. The first batch succeeds, the
    // second fails and the third is not sent: 3 + 2 = 5 requests.
    answer_next(reply(200, "{}"));
    answer_next(reply(500, R"({"msg":"提醒服务繁忙"})"));
    EXPECT_EQ(complete_reminders(client_, ids).error(), "提醒服务繁忙");
    EXPECT_EQ(requests().size(), 5u);

    // An empty list succeeds without a request.
    ASSERT_TRUE(complete_reminders(client_, {}));
    EXPECT_EQ(requests().size(), 5u);
}

}  // namespace
}  // namespace mirvok::core
