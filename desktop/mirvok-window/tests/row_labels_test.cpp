// The painted parts around a timeline row's bubble: the date pill of a new local day, the sender
// label of a group message and the detail link under a location or merged forward.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

// The timestamp is set by hand so that each row's local day is known. Passing std::nullopt makes a
// message without a time, which the date pill has to cope with.
ChatMessage at(const ConversationKey& conversation, std::string sender, std::uint64_t seq,
               std::optional<std::int64_t> sent_at) {
    ChatMessage m = message(conversation, std::move(sender), seq);
    m.sent_at = sent_at;
    return m;
}

// The list goes straight into the session rather than through a worker event, so the revision is
// raised by hand before the render is asked for. settle() then has to finish before painted rows
// or element rectangles are read.
void show(PaneFixture& f, const ConversationKey& key, std::vector<ChatMessage> list) {
    f.chat().session.stored_messages[key] = std::move(list);
    ++f.chat().session.revision;
    f.chat().request_render();
    f.settle();
}

TEST(RowLabels, GroupRowsShowSenderLabelsAndDatePillsByTheRowsFacts) {
    // In a POSIX zone string the sign is reversed: CST-8 lies eight hours east of UTC. Both times
    // below fall on 5 March in UTC, so without this zone the second pill would depend on the
    // machine.
    ScopedTimeZone zone("CST-8");
    PaneFixture f(kGroup, {640, 700});
    core::DirectoryEntry wang;
    wang.key = {"u-wang", kPersonConversation};
    wang.name = "王芳";
    // Only u-wang is in the member list. The name of u-chen cannot be found, so that row must show
    // the general 群成员 while its label stays a button.
    f.chat().session.group_members[kGroup] = {wang};
    constexpr std::int64_t k2358 = 1709654280;  // 2024-03-05 23:58 in UTC+8
    constexpr std::int64_t k0001 = 1709654460;  // 2024-03-06 00:01
    // Each row changes one fact: the same sender 5 seconds later, an own message, a new day three
    // minutes after 23:58 with an empty sender, no time at all, then u-wang again after another
    // sender. The last row stays on 6 March, so the row without a time must not make the day start
    // afresh.
    show(f, kGroup,
         {at(kGroup, "u-wang", 1, k2358), at(kGroup, "u-wang", 2, k2358 + 5),
          at(kGroup, kMe, 3, k2358 + 30), at(kGroup, "", 4, k0001),
          at(kGroup, "u-chen", 5, std::nullopt), at(kGroup, "u-wang", 6, k0001 + 60)});
    struct Row {
        std::size_t position;
        std::optional<QString> pill;
        bool label;
        QString button;  // empty: plain text or none
        QString name;
    };
    const Row rows[] = {
        {0, "2024年3月5日", true, "group-message-sender-0", "王芳"},
        {1, std::nullopt, false, "", ""},
        {2, std::nullopt, false, "", ""},
        {3, "2024年3月6日", true, "", "群成员"},
        {4, std::nullopt, true, "group-message-sender-4", "群成员"},
        {5, std::nullopt, true, "group-message-sender-5", "王芳"},
    };
    for (const Row& r : rows) {
        const MessageRow* row = f.view().painted_row(r.position);
        ASSERT_TRUE(row) << r.position;
        EXPECT_EQ(row->date_pill(), r.pill) << r.position;
        // The row's own fact and the laid-out element are checked separately: a pill that is known
        // but not placed fails here, and so does one placed without a date.
        EXPECT_EQ(
            f.view().element_rect(QStringLiteral("date-separator-%1").arg(r.position)).has_value(),
            r.pill.has_value())
            << r.position;
        // This is an ASSERT because the lines below dereference sender().
        ASSERT_EQ(row->sender().has_value(), r.label) << r.position;
        if (r.label) {
            EXPECT_EQ(row->sender()->button_id, r.button) << r.position;
            EXPECT_EQ(row->sender()->name, r.name) << r.position;
        }
    }
    EXPECT_EQ(f.tooltip(QStringLiteral("group-message-sender-0")), "查看 王芳 的资料");
    EXPECT_TRUE(f.view().element_rect(QStringLiteral("sender-name-0")));
    EXPECT_FALSE(f.view().element_rect(QStringLiteral("sender-name-3"))) << "plain text";
    ASSERT_TRUE(f.view().painted_row(0)->sender_avatar_rect());
    EXPECT_EQ(f.view().painted_row(0)->sender_avatar_rect()->size(),
              QSize(kSenderAvatarPx, kSenderAvatarPx));
    // The pill stands above the label, the label above the bubble.
    const QRect pill = *f.view().element_rect(QStringLiteral("date-separator-0"));
    const QRect label = *f.view().element_rect(QStringLiteral("group-message-sender-0"));
    const QRect bubble = f.view().painted_row(0)->bubble_frame();
    EXPECT_LT(pill.bottom(), label.top());
    // Only the label's height enters here, not its position: the bubble must start at least that
    // far down. QRect::bottom() is top plus height minus one, so the difference is one less than
    // the height.
    EXPECT_LE(label.bottom() - label.top(), bubble.top());
}

TEST(RowLabels, AOneToOneRowHasNoSenderLabel) {
    PaneFixture f(kPeer);
    // No time zone is fixed in this test, so it checks only that a pill exists, not which date it
    // shows.
    show(f, kPeer, {at(kPeer, kOther, 1, 1'700'000'000)});
    ASSERT_TRUE(f.view().painted_row(0));
    EXPECT_FALSE(f.view().painted_row(0)->sender());
    EXPECT_TRUE(f.view().painted_row(0)->date_pill()) << "the first timed message";
}

// The link ids carry the message's sequence number (7, 8, 9), unlike the label ids above, which
// carry the row's position.
TEST(RowLabels, DetailLinksStandUnderLocationsAndForwardsAndOpenThePanel) {
    PaneFixture f(kGroup, {640, 700});
    ChatMessage location = at(kGroup, kOther, 7, 1'700'000'000);
    location.content_type = 6;
    location.text = "[位置]";
    location.detail = MessageDetail{MessageDetail::Location{39.9, 116.4, "天安门", ""}};
    ChatMessage forward = at(kGroup, kOther, 8, 1'700'000'100);
    forward.content_type = 11;
    forward.text = "[合并转发]";
    forward.detail = MessageDetail{
        MessageDetail::Forward{2,
                               {ForwardItem{"王芳", 0, "a", std::nullopt, std::nullopt},
                                ForwardItem{"陈默", 0, "b", std::nullopt, std::nullopt}}}};
    // The card is the counterexample: it has a detail like the other two, yet must get no link, so
    // having a detail is not enough.
    ChatMessage card = at(kGroup, kOther, 9, 1'700'000'200);
    card.content_type = 7;
    card.detail = MessageDetail{MessageDetail::ContactCard{}};
    show(f, kGroup, {location, forward, card});
    EXPECT_TRUE(f.view().element_rect(QStringLiteral("message-detail-7")));
    EXPECT_TRUE(f.view().element_rect(QStringLiteral("message-detail-8")));
    EXPECT_FALSE(f.view().element_rect(QStringLiteral("message-detail-9")));
    f.click(QStringLiteral("message-detail-8"));
    f.settle();
    const MessageDetailPanel* panel = f.chat().features().details.panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->message_seq, 8u);
    EXPECT_EQ(panel->detail, *forward.detail);
    f.click(QStringLiteral("message-detail-7"));
    f.settle();
    // The panel is fetched again instead of going through the earlier pointer, since the second
    // click may have replaced the object it points to.
    EXPECT_EQ(f.chat().features().details.panel()->message_seq, 7u) << "replaced at once";
}

}  // namespace
}  // namespace mirvok::window::test
