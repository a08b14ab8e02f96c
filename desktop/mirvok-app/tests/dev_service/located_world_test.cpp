// What the development world gives 林晓 for following messages in 周末小队: history to page back
// through, a mention by 陈默 older than the newest page, a plain reminder of a message on it, two
// pinned messages, and a completion that answers with the reminders' new version.
#include <gtest/gtest.h>

#include <algorithm>

#include "dev_service_fixture.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/messages/pins.hpp"
#include "mirvok-core/messages/search_reminders.hpp"

namespace mirvok::dev {
namespace {

TEST_F(DevServiceTest, TheWeekendGroupHoldsPinsAMentionAndAReminderToFollow) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    const auto page = core::fetch_history_page(lin, kWeekend, 0, 0);
    ASSERT_TRUE(page) << page.error().message;
    ASSERT_FALSE(page->messages.empty());
    const ChatMessage& newest = page->messages.back();
    EXPECT_GE(newest.seq, 150u);
    const std::uint64_t oldest_on_page = page->messages.front().seq;

    const auto reminded = core::sync_reminders(lin, {"g-weekend"});
    ASSERT_TRUE(reminded) << reminded.error();
    ASSERT_EQ(reminded->size(), 2u);
    const auto mention = std::ranges::find_if(*reminded, [](auto& r) { return r.type_one; });
    const auto plain = std::ranges::find_if(*reminded, [](auto& r) { return !r.type_one; });
    ASSERT_NE(mention, reminded->end());
    ASSERT_NE(plain, reminded->end());
    EXPECT_EQ(mention->conversation, kWeekend);
    EXPECT_TRUE(mention->is_locate);
    EXPECT_LT(mention->message_seq, oldest_on_page) << "older than the newest page";
    EXPECT_GT(mention->message_seq, 5u);
    EXPECT_EQ(plain->text, "记得带相机");
    EXPECT_TRUE(plain->is_locate);
    EXPECT_EQ(plain->message_seq, newest.seq) << "a message the newest page holds";

    const auto pins = core::sync_pinned_messages(lin, kWeekend);
    ASSERT_TRUE(pins) << pins.error();
    EXPECT_EQ(pins->size(), 2u);

    // The two reminders are the world's first changes: the completion is the third.
    JsonValue ids = JsonValue::array();
    ids.push_back(mention->id);
    const auto done = lin.post_json("message/reminder/done", ids);
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(done->is_object() && done->contains("version")) << done->dump();
    EXPECT_EQ((*done)["version"], 3u);
    const auto after = core::sync_reminders(lin, {"g-weekend"});
    ASSERT_TRUE(after) << after.error();
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ(after->front().text, "记得带相机");
}

}  // namespace
}  // namespace mirvok::dev
