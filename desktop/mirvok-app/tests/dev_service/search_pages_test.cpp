// The development service's message search in pages: 21 texts of 林晓 to 陈默 holding a word come
// back 20 on page 1 with more to come, the last one alone on page 2 with none after, the same
// within that conversation and nothing for another one.
#include <gtest/gtest.h>

#include <string>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/messages/search_reminders.hpp"

namespace mirvok::dev {
namespace {

TEST_F(DevServiceTest, MessageSearchAnswersInPagesOfTwenty) {
    core::ApiClient client = signed_in(kFirst, kFirstPassword);
    const auto sender = connected(client);
    for (int i = 0; i < 21; ++i) {
        ASSERT_GT(sent_seq(*sender, kWithChen, "翻页词 " + std::to_string(i)), 0u);
    }
    struct Case {
        std::optional<ConversationKey> scope;
        std::uint32_t page;
        std::size_t hits;
        bool has_more;
    } cases[] = {
        {std::nullopt, 1, 20, true},
        {std::nullopt, 2, 1, false},
        {kWithChen, 1, 20, true},
        {kWeekend, 1, 0, false},
    };
    for (const Case& c : cases) {
        const auto found = core::search_messages(client, c.scope, "翻页词", c.page);
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->hits.size(), c.hits) << c.page;
        EXPECT_EQ(found->has_more, c.has_more) << c.page;
    }
}

}  // namespace
}  // namespace mirvok::dev
