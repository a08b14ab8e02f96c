// The collectors' rules as tables: the sender scan's skip and examine counts and what it never
// yields, the 24-key cap, member pages with the blacklisted last, mention reminders and
// candidates, and the row and group collections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-window/view_collectors.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// The blacklisted flag is stored as the entry's suspended field, so that is the field the member
// paging has to read for both the hiding and the last place.
core::DirectoryEntry collected_member(std::string uid, std::string name, bool blacklisted = false) {
    core::DirectoryEntry entry;
    entry.key = {std::move(uid), kPersonConversation};
    entry.name = std::move(name);
    entry.suspended = blacklisted;
    return entry;
}

TEST(ViewCollectors, SenderScanSkipsThenExaminesAtMostN) {
    std::vector<ChatMessage> rows;
    // The senders alternate, odd sequences from "al" and even ones from "bo", so the sender at a
    // position is known: position 0 is "al", position 7 is "bo".
    for (std::uint64_t seq = 1; seq <= 8; ++seq) {
        rows.push_back(message(kGroup, seq % 2 == 0 ? "bo" : "al", seq));
    }
    // Positions 2 to 5 each fail for a reason of their own: the user's own message, content type
    // 20, content type 9995 and an empty sender. Positions 0, 1, 6 and 7 are left to pass.
    rows[2].sender = kMe;
    rows[3].content_type = 20;
    rows[4].content_type = 9995;
    rows[5].sender.clear();
    // The skip counts positions before any filtering, and the examine count includes the messages
    // that fail. So 2+4 looks at exactly the four failing ones and yields nothing, while 6+100
    // stops at the end of the list and 20+3 starts beyond it.
    const struct {
        std::size_t skip;
        std::size_t examine;
        std::vector<std::string> senders;
    } cases[] = {
        {0, 8, {"al", "bo", "al", "bo"}},  // positions 0, 1, 6, 7: one per message, repeats kept
        {0, 2, {"al", "bo"}},
        {2, 4, {}},  // four examined, none passes: no further message is looked at
        {6, 100, {"al", "bo"}},
        {8, 3, {}},
        {20, 3, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> senders;
        for (const ConversationKey& key : collect_sender_keys(rows, c.skip, c.examine, kMe)) {
            EXPECT_EQ(key.kind, kPersonConversation);
            senders.push_back(key.channel_id);
        }
        EXPECT_EQ(senders, c.senders) << c.skip << "+" << c.examine;
    }
}

TEST(ViewCollectors, MissingAvatarKeysStopAt24) {
    std::vector<ConversationKey> keys;
    for (int i = 0; i < 60; ++i) {
        keys.push_back({"u" + std::to_string(i), kPersonConversation});
    }
    // The ASCII code of a digit has the same parity as the digit ('1' is 49), so the predicate
    // accepts the odd-numbered keys: 30 of the 60, six more than the cap lets through.
    const auto odd = [](const ConversationKey& key) { return key.channel_id.back() % 2 == 1; };
    const std::vector<ConversationKey> kept = collect_missing_avatar_keys(keys, odd);
    // Fatal, since front() and back() below have no meaning on an empty vector.
    ASSERT_EQ(kept.size(), kAvatarBatchLimit);
    EXPECT_EQ(kept.front().channel_id, "u1");
    // The 24th odd number is 2 * 24 - 1 = 47, so the cap counts accepted keys and not the ones
    // looked at.
    EXPECT_EQ(kept.back().channel_id, "u47");
    EXPECT_TRUE(collect_missing_avatar_keys(keys, [](const auto&) { return false; }).empty());
}

TEST(ViewCollectors, MemberPagesMatchNameThenUidAndPutTheBlacklistedLast) {
    // One blacklisted member stands first and one last, so the expected pages show that the others
    // move ahead while the order within each of the two parts stays as given.
    const std::vector<core::DirectoryEntry> members = {
        collected_member("x-banned", "Ban", true), collected_member("alpha", "Zed"),
        collected_member("beta", "Äpfel"), collected_member("gamma", "zebra"),
        collected_member("delta", "Dee", true)};
    // The skip and take apply after the reordering: from alpha, beta, gamma, x-banned, delta,
    // skipping 2 and taking 2 gives gamma and x-banned. The "ban" case has a name that matches and
    // still gives nothing, because the blacklisted are hidden there.
    const struct {
        const char* query;
        bool show_blacklisted;
        std::size_t skip;
        std::size_t take;
        std::vector<std::string> page;
    } cases[] = {
        {"", false, 0, 64, {"alpha", "beta", "gamma"}},
        {"", true, 0, 64, {"alpha", "beta", "gamma", "x-banned", "delta"}},
        {"", true, 2, 2, {"gamma", "x-banned"}},
        {"ze", false, 0, 64, {"alpha", "gamma"}},  // lowered names
        {"äp", false, 0, 64, {"beta"}},            // beyond ASCII
        {"ta", true, 0, 64, {"beta", "delta"}},    // the uid when the name fails
        {"ban", false, 0, 64, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> page;
        // The matches are pointers to directory entries and not copies, so the member list has to
        // stay alive and unchanged while a page is in use.
        for (const core::DirectoryEntry* m : collect_text_matches(
                 members, QString::fromUtf8(c.query), c.show_blacklisted, c.skip, c.take)) {
            page.push_back(m->key.channel_id);
        }
        EXPECT_EQ(page, c.page) << c.query << " " << c.show_blacklisted;
    }
}

TEST(ViewCollectors, MentionsAndRows) {
    // Three of the four reminders carry the value 7, but only id 1 is both a mention and in the
    // group; id 2 fails the first test and id 3 the second.
    std::vector<core::ServerReminder> reminders(4);
    reminders[0] = {kGroup, "a", 1, 7, false, true};
    reminders[1] = {kGroup, "b", 2, 7, false, false};  // not a mention
    reminders[2] = {kPeer, "c", 3, 7, false, true};
    reminders[3] = {kGroup, "d", 4, 9, false, true};
    const auto mentions = collect_mention_reminders(reminders, kGroup);
    ASSERT_EQ(mentions.size(), 2u);
    EXPECT_EQ(mentions[0]->id, 1);
    EXPECT_EQ(mentions[1]->id, 4);
    EXPECT_EQ(collect_mention_reminder_ids(reminders, kGroup, 7), std::vector<std::int64_t>{1});
    EXPECT_TRUE(collect_mention_reminder_ids(reminders, kGroup, 8).empty());

    // Of the three members only u1 is a candidate: the first is the user and the last is
    // blacklisted.
    const std::vector<core::DirectoryEntry> members = {collected_member(kMe, "我"),
                                                       collected_member("u1", "甲"),
                                                       collected_member("u2", "乙", true)};
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(collect_mention_candidates(&members, kMe), (Pairs{{"u1", "甲"}}));
    EXPECT_TRUE(collect_mention_candidates(nullptr, kMe).empty());
    // The texts come from the pairs alone, without a look at the member list: u3 is no member and
    // still gets its text.
    EXPECT_EQ(collect_mention_texts(Pairs{{"u1", "甲"}, {"u3", "丙"}}),
              (std::vector<std::string>{"@甲", "@丙"}));

    std::vector<core::ConversationSummary> rows(3);
    rows[0].key = kPeer;
    rows[1].key = kGroup;
    rows[2].key = {"g2", kGroupConversation};
    // The person conversation is dropped here, whereas the row views below keep all three rows in
    // their order.
    EXPECT_EQ(collect_group_conversation_ids(rows), (std::vector<std::string>{"group-chat", "g2"}));
    EXPECT_EQ(collect_row_views(rows), (std::vector<ConversationKey>{kPeer, kGroup, rows[2].key}));
}

// A synced batch mixes edits and recalls; only the recalls (no new text) are kept, in order,
// and an edit to an empty text is still an edit.
TEST(ViewCollectors, UnsetTextsAreTheRecalls) {
    const std::vector<core::MessageExtraChange> batch = {
        {"1", std::nullopt}, {"2", "新的"}, {"3", ""}, {"4", std::nullopt}};
    EXPECT_EQ(collect_unset_texts(batch), (std::vector<std::string>{"1", "4"}));
    EXPECT_TRUE(collect_unset_texts({}).empty());
}

}  // namespace
}  // namespace mirvok::window::test
