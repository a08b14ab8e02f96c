// Red-packet cards in the timeline: the label's rules in their order (the packet's own status,
// its expiry, the window's query in flight or failed, the stored text that wins), the greeting
// from the detail or the message's text, the expiry test at its instant, and real rows on the
// fake worker: the card's size, element and tooltip, its red only for "待领取", and its label
// following the window's tables without a new message.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/red_packets/packet_card.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::PaneFixture;

// Checks a red-packet card in two layers: first the label, color, greeting and deadline rules as
// plain functions, then cards painted in a real pane. The label table passes this fixed time as
// "now", so its expiry cases do not depend on the clock. The row tests show messages, let the pane
// paint and read back tooltips, sizes and pixels. They write the window's status tables directly,
// so a repaint has to come between such a write and the next reading.
constexpr std::int64_t kNowMs = 1'766'000'000'123;

// Varies just the two fields the label rules read from the packet. The id "rp1" matters too: the
// row test stores its label under that key.
MessageDetail::RedPacket packet_with(std::optional<std::uint8_t> status,
                                     std::optional<std::int64_t> expires_at_ms) {
    return MessageDetail::RedPacket{"rp1", "周末快乐", "¥", status, expires_at_ms};
}

TEST(RedPacketCards, LabelRulesInTheirOrder) {
    struct Case {
        const char* name;
        MessageDetail::RedPacket packet;
        // Braced below as query in flight, query failed, stored label. In flight wins when both
        // flags are set.
        RedPacketCardStatus status;
        const char* label;
    };
    // Several rows also set what a weaker rule would answer, which pins the order. For example,
    // code 2 with both query flags set still gives "已领完", and a stored "待领取" wins although the
    // expiry passed 1 ms ago and the query failed. Code 7 matches no known status and falls
    // through to the default text.
    const Case cases[] = {
        {"nothing known", packet_with(std::nullopt, std::nullopt), {}, "状态待确认"},
        {"claimed code", packet_with(1, std::nullopt), {}, "已领取"},
        {"finished code", packet_with(2, std::nullopt), {true, true, {}}, "已领完"},
        {"expired code", packet_with(3, kNowMs + 60'000), {}, "已过期"},
        {"unknown code", packet_with(7, std::nullopt), {}, "状态待确认"},
        {"code 2, stored 已领取", packet_with(2, std::nullopt), {false, false, "已领取"}, "已领取"},
        {"expiry passed", packet_with(std::nullopt, kNowMs - 1), {true, false, {}}, "已过期"},
        {"expiry this instant", packet_with(std::nullopt, kNowMs), {}, "已过期"},
        {"expiry ahead, asking",
         packet_with(std::nullopt, kNowMs + 1),
         {true, true, {}},
         "正在查询"},
        {"query failed",
         packet_with(std::nullopt, std::nullopt),
         {false, true, {}},
         "暂未查到状态"},
        {"stored 待领取", packet_with(std::nullopt, kNowMs - 1), {false, true, "待领取"}, "待领取"},
        {"stored 暂不可领取",
         packet_with(std::nullopt, std::nullopt),
         {true, false, "暂不可领取"},
         "暂不可领取"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(red_packet_card_label(c.packet, c.status, kNowMs), c.label) << c.name;
    }
}

TEST(RedPacketCards, OnlyTheClaimableLabelIsRed) {
    // The color depends on the label text alone, so a reworded claimable label has to change in
    // both places or the card turns grey.
    EXPECT_EQ(red_packet_card_color("待领取"), QColor("#AB392C"));
    for (const char* label :
         {"已领取", "已领完", "已过期", "正在查询", "暂未查到状态", "状态待确认", "暂不可领取"}) {
        EXPECT_EQ(red_packet_card_color(label), QColor("#776465")) << label;
    }
}

TEST(RedPacketCards, TheGreetingComesFromTheDetailElseTheText) {
    struct Case {
        std::string text;
        std::optional<MessageDetail> detail;
        const char* id;
        const char* greeting;
    };
    // The text counts as a greeting only behind the "[红包]" prefix, and blanks after it count as
    // nothing. A packet detail wins over the text even when its own greeting is blank: " \t" gives
    // the default, not "文字".
    const Case cases[] = {
        {"[红包] 周末快乐", std::nullopt, "", "周末快乐"},
        {"[红包]", std::nullopt, "", "恭喜发财，大吉大利"},
        {"[红包]  ", std::nullopt, "", "恭喜发财，大吉大利"},
        {"周末快乐", std::nullopt, "", "恭喜发财，大吉大利"},
        {"[红包] 文字", MessageDetail{MessageDetail::RedPacket{"rp9", "生日快乐", "¥", {}, {}}},
         "rp9", "生日快乐"},
        {"[红包] 文字", MessageDetail{MessageDetail::RedPacket{"rp9", " \t", "¥", {}, {}}}, "rp9",
         "恭喜发财，大吉大利"},
        // A detail of another kind counts as none.
        {"[红包] 你好", MessageDetail{MessageDetail::Location{}}, "", "你好"},
    };
    for (const Case& c : cases) {
        ChatMessage m;
        m.content_type = kRedPacketContentType;
        m.text = c.text;
        m.detail = c.detail;
        const MessageDetail::RedPacket packet = card_red_packet(m);
        // A card made from the text alone has an empty id, which later means that no stored label
        // can belong to it.
        EXPECT_EQ(packet.id, c.id) << c.text;
        EXPECT_EQ(red_packet_greeting(packet), c.greeting) << c.text;
    }
}

TEST(RedPacketCards, ADeadlineHasPassedFromItsInstantOn) {
    EXPECT_FALSE(deadline_passed(kNowMs + 1, kNowMs));
    EXPECT_TRUE(deadline_passed(kNowMs, kNowMs));
    EXPECT_TRUE(deadline_passed(kNowMs - 1, kNowMs));
    // Against the clock: a second ago has passed, a minute ahead has not.
    EXPECT_TRUE(deadline_passed(unix_now_ms() - 1000));
    // With one argument the current time comes from the clock, so the wide margins keep a slow run
    // from changing the result.
    EXPECT_FALSE(deadline_passed(unix_now_ms() + 60'000));
}

struct CardFixture : PaneFixture {
    CardFixture() : PaneFixture(kGroup, {900, 600}) {}
    PacketStatusFeature& status() { return chat().features().packet_status; }
    void show(std::vector<ChatMessage> messages) { show_messages(kGroup, std::move(messages)); }
    // Qt's update() only schedules a paint. Without settle() the tooltips would still be those of
    // the last paint.
    void repaint() {
        view().viewport()->update();
        settle();
    }
};

// The group and seq together form the PacketMessage key of the in-flight and failed tables, so
// each message in a test needs its own seq.
ChatMessage packet_message(std::uint64_t seq, std::optional<MessageDetail> detail,
                           std::string text = "[红包] 周末快乐") {
    ChatMessage m;
    m.conversation = kGroup;
    m.sender = test::kOther;
    m.id = "m" + std::to_string(seq);
    m.seq = seq;
    m.sent_at = 1'700'000'000;
    m.content_type = kRedPacketContentType;
    m.text = std::move(text);
    m.detail = std::move(detail);
    return m;
}

TEST(RedPacketCards, RowsShowTheCardAndFollowTheWindowsTables) {
    CardFixture t;
    // Row 0 has a packet id; row 1 has none and can be followed only by its group and seq.
    t.show({packet_message(5, MessageDetail{packet_with(std::nullopt, std::nullopt)}),
            packet_message(6, std::nullopt, "[红包]")});
    const auto card = t.view().element_rect(QStringLiteral("open-red-packet-0"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->size(), QSize(232, 72));
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，状态待确认");
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-1")), "红包，状态待确认");
    const QColor grey("#776465");
    const QColor red("#AB392C");
    EXPECT_TRUE(t.painted_in(*card, grey));
    EXPECT_FALSE(t.painted_in(*card, red));
    const MessageRow* row = t.view().painted_row(0);
    ASSERT_TRUE(row && row->red_packet_card());
    EXPECT_EQ(row->red_packet_card()->label(), "状态待确认");

    // The window's tables change the labels at the next paint: the first asked about, the
    // second's answer named no packet.
    t.status().red_packet_status_inflight = PacketMessage{kGroup, 5};
    t.status().red_packet_status_failed.insert(PacketMessage{kGroup, 6});
    t.repaint();
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，正在查询");
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-1")), "红包，暂未查到状态");

    // A stored "待领取" paints it red; a stored text for no id changes nothing.
    t.status().red_packet_status_labels["rp1"] = "待领取";
    // The second card's id is empty, so a plain lookup would find this entry. Its failed-query
    // label has to stay.
    t.status().red_packet_status_labels[""] = "待领取";
    t.repaint();
    const auto shown = t.view().element_rect(QStringLiteral("open-red-packet-0"));
    ASSERT_TRUE(shown);
    // Message 5 is still marked in flight here, so this also shows the stored label winning in a
    // real row.
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，待领取");
    EXPECT_TRUE(t.painted_in(*shown, red));
    // The rightmost 60 pixels are left out of the search: of a 232 pixel card, the left 172 must
    // hold no grey.
    EXPECT_FALSE(t.painted_in(shown->adjusted(0, 0, -60, 0), grey));
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-1")), "红包，暂未查到状态");
}

TEST(RedPacketCards, ACardIsNeverWiderThanItsRow) {
    CardFixture t;
    // Resized before the message is shown, so the first layout already has less room than the
    // card's usual 232 pixels.
    t.pane->window()->resize(300, 600);
    t.show({packet_message(5, MessageDetail{packet_with(2, std::nullopt)})});
    const auto card = t.view().element_rect(QStringLiteral("open-red-packet-0"));
    ASSERT_TRUE(card);
    EXPECT_LT(card->width(), 232);
    EXPECT_LE(card->right(), t.view().viewport()->width());
    // Narrowing the card leaves the tooltip's text whole.
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，已领完");
}

}  // namespace
}  // namespace mirvok::window
