// The table bot of the development world, through the core's own clients: 孙悦's chat with a
// bot ("bot_" and 20 hex digits) holds an 8-row table with a header, a 30-row one and a paged
// one; "bots/table/page" answers each page with its header repeated, refuses a page past the
// end, another message and a missing token.
#include <gtest/gtest.h>

#include <string>

#include "dev_service_fixture.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/messages/reactions_bots.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::dev {
namespace {

constexpr const char* kBotFriend = "sunyue";
constexpr const char* kBotFriendPassword = "mirvok-demo-5";

TEST_F(DevServiceTest, TheBotChatHoldsThreeTablesAndPagesThePagedOne) {
    core::ApiClient sun = signed_in(kBotFriend, kBotFriendPassword);
    const ConversationKey bot{"bot_7a3f0c9e2b5d14a6c8e1", kPersonChannel};
    EXPECT_TRUE(is_bot_id(bot.channel_id));

    const auto page = core::fetch_history_page(sun, bot, 0, 0);
    ASSERT_TRUE(page) << page.error().message;
    std::vector<const ChatMessage*> tables;
    for (const ChatMessage& m : page->messages) {
        if (m.detail && (std::holds_alternative<MessageDetail::BotTable>(m.detail->value) ||
                         std::holds_alternative<MessageDetail::PagedBotTable>(m.detail->value))) {
            tables.push_back(&m);
        }
    }
    ASSERT_EQ(tables.size(), 3u);
    const auto& eight = std::get<MessageDetail::BotTable>(tables[0]->detail->value);
    EXPECT_EQ(eight.rows.size(), 8u);
    EXPECT_TRUE(eight.rows[0][0].header);
    EXPECT_EQ(std::get<MessageDetail::BotTable>(tables[1]->detail->value).rows.size(), 30u);
    const auto& paged = std::get<MessageDetail::PagedBotTable>(tables[2]->detail->value);
    EXPECT_EQ(paged.total_rows, 121u);
    EXPECT_EQ(paged.header_rows, 1u);
    EXPECT_EQ(paged.preview.size(), 6u);

    const ChatMessage& m = *tables[2];
    struct Case {
        std::uint64_t page;
        std::size_t rows;
        std::string first_data;
    };
    for (const Case& c : {Case{0, 51, "1"}, Case{1, 51, "51"}, Case{2, 21, "101"}}) {
        const auto rows = core::fetch_bot_table_page(sun, bot, m.id, m.seq, c.page);
        ASSERT_TRUE(rows) << rows.error();
        ASSERT_EQ(rows->size(), c.rows) << c.page;
        EXPECT_TRUE((*rows)[0][0].header) << "the header on every page";
        EXPECT_EQ((*rows)[1][0].text, c.first_data);
    }
    EXPECT_EQ((*core::fetch_bot_table_page(sun, bot, m.id, m.seq, 0))[1], paged.preview[1])
        << "page 0 begins with the preview's rows";
    EXPECT_FALSE(core::fetch_bot_table_page(sun, bot, m.id, m.seq, 3)) << "past the end";
    EXPECT_FALSE(core::fetch_bot_table_page(sun, bot, tables[0]->id, tables[0]->seq, 0))
        << "a table that travelled whole";
    core::ApiClient chen = signed_in(kSecond, kSecondPassword);
    EXPECT_FALSE(core::fetch_bot_table_page(chen, bot, m.id, m.seq, 0)) << "not a member";
}

}  // namespace
}  // namespace mirvok::dev
