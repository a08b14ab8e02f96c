/*
 * Tests reactions and bot actions: toggling an emoji, syncing reactions page by page, fetching a
 * page of a bot's table and pressing a bot button. Fixed replies serve the single calls, while the
 * sync tests queue replies in order, because each page there has to differ from the last. The sync
 * cursor is the highest sequence number seen, and it decides both the next request and when to
 * stop.
 */
#include "mirvok-core/messages/reactions_bots.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages_test_support.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

std::string reaction_item(std::uint64_t seq, const char* channel = "g1") {
    return R"({"channel_id":")" + std::string(channel) +
           R"(","channel_type":2,"message_id":"5","uid":"u","emoji":"x","seq":)" +
           std::to_string(seq) + "}";
}

// Items are numbered consecutively: a first number of 101 and a count of 100 give 101 to 200.
std::string reaction_page(std::uint64_t first_seq, std::size_t count) {
    std::string page = "[";
    for (std::size_t i = 0; i < count; ++i) {
        page += (i ? "," : "") + reaction_item(first_seq + i);
    }
    return page + "]";
}

using ReactionsBotsTest = RestSessionTest;

TEST_F(ReactionsBotsTest, ReactionSendsItsBodyOnlyForAcceptableInput) {
    answer("POST", "reactions", 200, "{}");
    ASSERT_TRUE(toggle_reaction(client_, message_at("5", 9), "👍"));
    EXPECT_EQ(last_request().target, "/api/chat/reactions");
    EXPECT_EQ(last_request().body,
              R"({"channel_id":"g1","channel_type":2,"message_id":"5","emoji":"👍"})");

    // The emoji may be 64 letters long but not 65, and must be valid UTF-8, which the lone byte
    // 0xFF is not. Control characters are refused: tab, U+007F and U+009F, the last of its range,
    // while the next one, U+00A0, passes. The last three cases have a usable emoji but a bad id,
    // sequence number or conversation kind.
    const struct {
        ChatMessage message;
        std::string emoji;
        bool sent;
    } cases[] = {
        {message_at("5", 9), std::string(64, 'a'), true},
        {message_at("5", 9), std::string(65, 'a'), false},
        {message_at("5", 9), "", false},
        {message_at("5", 9), "a\tb", false},
        {message_at("5", 9), "\u007f", false},
        {message_at("5", 9), "\u009f", false},
        {message_at("5", 9), "\u00a0", true},
        {message_at("5", 9), "\xff", false},
        {message_at("0", 9), "x", false},
        {message_at("5", 0), "x", false},
        {message_at("5", 9, 3), "x", false},
    };
    // Starts at 1 for the thumbs-up already sent above.
    std::size_t sent = 1;
    for (const auto& c : cases) {
        const auto result = toggle_reaction(client_, c.message, c.emoji);
        EXPECT_EQ(result.has_value(), c.sent) << c.emoji;
        if (!c.sent) {
            EXPECT_EQ(result.error(), "此消息或表情无法回应");
        }
        sent += c.sent;
    }
    EXPECT_EQ(requests().size(), sent);
}

TEST_F(ReactionsBotsTest, SyncPagesWhileFullPagesAdvance) {
    // Full pages that always hold newer items: the 20th request ends the sync.
    for (std::uint64_t page = 0; page < 25; ++page) {
        answer_next(reply(200, reaction_page(1 + page * 100, 100)));
    }
    const auto synced = sync_reactions(client_, kGroup, 0);
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_EQ(requests().size(), 20u);
    EXPECT_EQ(synced->cursor, 2000u);
    EXPECT_EQ(synced->reactions.size(), 2000u);
    // The second request continues from 100, the highest number on the first page.
    EXPECT_EQ(JsonValue::parse(requests()[1].body),
              JsonValue::parse(R"({"channel_id":"g1","channel_type":2,"seq":100,"limit":100})"));
}

TEST_F(ReactionsBotsTest, SyncStopsOnAPageThatDoesNotAdvanceAndSortsStably) {
    answer_next(reply(200, reaction_page(1, 100)));  // all at or below the cursor
    // The page is full, but its numbers end at 100, below the cursor of 500. Nothing is kept, the
    // cursor does not move back, and no second request is made, since it would ask for the same
    // page again.
    auto synced = sync_reactions(client_, kGroup, 500);
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->cursor, 500u);
    EXPECT_TRUE(synced->reactions.empty());
    EXPECT_EQ(requests().size(), 1u);

    // Four items are less than a full page, so one request is enough. The item of "g2" is dropped.
    // The rest are sorted from 9, 4, 4 to 4, 4, 9, and messages "6" and "7", equal at 4, keep
    // their order from the reply.
    answer_next(reply(
        200,
        "[" + reaction_item(9) + "," + reaction_item(3, "g2") + "," +
            R"({"channel_id":"g1","channel_type":2,"message_id":"6","uid":"a","emoji":"y","seq":4},)" +
            R"({"channel_id":"g1","channel_type":2,"message_id":"7","uid":"b","emoji":"z","seq":4}])"));
    synced = sync_reactions(client_, kGroup, 2);
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->cursor, 9u);
    ASSERT_EQ(synced->reactions.size(), 3u);
    EXPECT_EQ(synced->reactions[0].message_id, "6");
    EXPECT_EQ(synced->reactions[1].message_id, "7");
    EXPECT_EQ(synced->reactions[2].seq, 9u);

    // The first page is full and valid, so a second is fetched. Its wrong shape fails the whole
    // sync, and the 100 reactions already read are not returned.
    answer_next(reply(200, reaction_page(1, 100)));
    answer_next(reply(200, "{}"));
    EXPECT_EQ(sync_reactions(client_, kGroup, 0).error(), "消息回应响应格式错误");
}

// Builds equal rows of equal cells, so each size can be pushed over its limit separately.
std::string table_rows(std::size_t rows, std::size_t cells, std::size_t chars) {
    std::string cell = R"({"text":")" + std::string(chars, 'c') + R"(","header":true})";
    std::string row = "[";
    for (std::size_t i = 0; i < cells; ++i) {
        row += (i ? "," : "") + cell;
    }
    row += "]";
    std::string all = "[";
    for (std::size_t i = 0; i < rows; ++i) {
        all += (i ? "," : "") + row;
    }
    return all + "]";
}

TEST_F(ReactionsBotsTest, TablePageLimits) {
    // The first case sits on all three limits at once: 51 rows, 8 cells in a row and 256
    // characters in a cell. The next three each exceed one of them by one. A table without rows is
    // refused too, and the reply must repeat the requested page number 2; leaving it out counts as
    // a mismatch.
    const struct {
        std::string reply;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {R"({"page":2,"rows":)" + table_rows(51, 8, 256) + "}", nullptr},
        {R"({"page":2,"rows":)" + table_rows(52, 8, 256) + "}", "表格分页数据无效"},
        {R"({"page":2,"rows":)" + table_rows(51, 9, 256) + "}", "表格分页数据无效"},
        {R"({"page":2,"rows":)" + table_rows(51, 8, 257) + "}", "表格分页数据无效"},
        {R"({"page":2,"rows":[]})", "表格分页数据无效"},
        {R"({"page":3,"rows":)" + table_rows(1, 1, 1) + "}", "表格页码不匹配"},
        {R"({"rows":)" + table_rows(1, 1, 1) + "}", "表格页码不匹配"},
    };
    for (const auto& c : cases) {
        answer("POST", "bots/table/page", 200, c.reply);
        const auto rows = fetch_bot_table_page(client_, kGroup, "5", 9, 2);
        if (c.error) {
            EXPECT_EQ(rows.error(), c.error);
        } else {
            ASSERT_TRUE(rows) << rows.error();
            // Both sizes are checked before row 50, the last one, is read, since indexing past the
            // end would be undefined.
            ASSERT_EQ(rows->size(), 51u);
            EXPECT_EQ((*rows)[50].size(), 8u);
            EXPECT_TRUE((*rows)[0][0].header);
        }
    }
    EXPECT_EQ(last_request().body,
              R"({"channel_id":"g1","channel_type":2,"message_id":"5","message_seq":9,"page":2})");
}

TEST_F(ReactionsBotsTest, ButtonPressReturnsTheCallbackId) {
    answer("POST", "bots/callback", 200, R"({"callback_id":"cb-1"})");
    EXPECT_EQ(press_bot_button(client_, kGroup, "5", 9, "b 1"), "cb-1");
    EXPECT_EQ(
        last_request().body,
        R"({"channel_id":"g1","channel_type":2,"message_id":"5","message_seq":9,"button_id":"b 1"})");
    // A successful status with an empty callback id still counts as a failed press, because the
    // caller gets nothing to identify the callback by.
    answer("POST", "bots/callback", 200, R"({"callback_id":""})");
    EXPECT_EQ(press_bot_button(client_, kGroup, "5", 9, "b").error(), "未收到 Bot 点击确认");
    answer("POST", "bots/callback", 500, R"({"msg":"机器人不可用"})");
    EXPECT_EQ(press_bot_button(client_, kGroup, "5", 9, "b").error(), "机器人不可用");
}

}  // namespace
}  // namespace mirvok::core
