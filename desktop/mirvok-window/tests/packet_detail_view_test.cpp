// The red packet's view in the detail panel: what each face shows for a table of states (the
// envelope red only for "待领取", the default greeting, the claimed count never negative, the busy
// row in place of the claim button, the more button hidden while armed), the claim rows' names
// and times, and the real panel: the envelope's size, its two presses and the details face with
// its width and buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

#include "mirvok-components/elided_label.hpp"
#include "mirvok-window/red_packets/packet_detail_view.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::kMe;
using test::PaneFixture;

// Checks the red packet panel at two levels: the facts computed from the packet's state, and the
// widgets the open panel shows for them. The fixture opens the panel through the card's click,
// after which a test either overwrites the state and computes the facts again, or feeds worker
// events and presses real buttons. Widgets are found by object name and looked up again after
// settle(), as a change of state may replace them. The info built here has claims_more false, so
// its list counts as complete and loading it asks for no page of claims, which would block
// claiming until it arrived.
core::RedPacketInfo view_info(std::string state, std::uint64_t total, std::uint64_t remaining) {
    core::RedPacketInfo info;
    info.description = "周末快乐";
    info.total_amount = "10.00";
    info.currency_symbol = "¥";
    info.state = std::move(state);
    info.total_count = total;
    info.remaining_count = remaining;
    info.claims_more = false;
    return info;
}

// Leaves each test with the panel open on rp1 and an empty request log. The order matters: the
// connection and the directory are set before the message is shown, and the log is cleared last
// because the click itself asks for the packet's details.
struct ViewFixture : PaneFixture {
    ViewFixture() : PaneFixture(kGroup, {900, 700}) {
        chat().set_foreground_test([] { return false; });
        chat().session.connection_state = session::kConnected;
        window->resize(900, 700);
        ChatMessage m = test::message(kGroup, test::kOther, 4);
        m.content_type = kRedPacketContentType;
        // Greeting and currency are left empty on purpose, so the view has to fall back to its
        // default greeting and to a blank currency.
        m.detail = MessageDetail{MessageDetail::RedPacket{"rp1", "", "", {}, {}}};
        // Gives the sender a name. Both the sender line and the claim rows find "老李" through this
        // entry.
        chat().session.directory_entries.push_back(
            core::DirectoryEntry{ConversationKey{test::kOther, kPersonConversation}, "老李", {}});
        show_messages(kGroup, {m});
        click(QStringLiteral("open-red-packet-0"));
        settle();
        worker().clear();
    }
    PacketDetailFeature& packets() { return chat().features().packet_detail; }
    RedPacketDetail& detail() { return packets().detail; }
    // Computes the facts from the live state at each call. The panel must be open, since its
    // pointer is dereferenced unchecked.
    PacketViewFacts facts() {
        return packet_view_facts(packets(), *packets().packet_panel(), chat().session);
    }
    // Gives null when no widget has the name, which the tests also use to show that a face is
    // gone.
    QWidget* find(const char* id) { return window->findChild<QWidget*>(QString::fromLatin1(id)); }
};

TEST(RedPacketDetailView, EachFaceShowsWhatItsStateSays) {
    ViewFixture t;
    struct Case {
        const char* name;
        // set changes a fresh state, and check reads the facts computed from it afterwards.
        std::function<void(RedPacketDetail&)> set;
        std::function<void(const PacketViewFacts&)> check;
    };
    const Case cases[] = {
        {"before the details: grey, the default greeting, the sender",
         [](RedPacketDetail& d) { d.loading = false; },
         [](const PacketViewFacts& f) {
             EXPECT_EQ(f.title, "红包");
             // Without details nothing is known to be claimable, so the envelope stays grey and
             // both the claim button and the way to the records are withheld.
             EXPECT_EQ(f.status, "暂不可领取");
             EXPECT_FALSE(f.red);
             EXPECT_EQ(f.greeting, "恭喜发财，大吉大利");
             EXPECT_EQ(f.sender_line, "由 老李 发送");
             EXPECT_FALSE(f.show_claims_enabled);
             EXPECT_FALSE(f.claim_shown);
         }},
        {"loading is grey", [](RedPacketDetail& d) { d.loading = true; },
         [](const PacketViewFacts& f) {
             // Loading has two texts, one for the status and one for the busy row.
             EXPECT_EQ(f.status, "正在查询红包…");
             EXPECT_FALSE(f.red);
             EXPECT_EQ(f.busy, "正在加载红包…");
         }},
        {"claimable is red, with the claim button",
         [](RedPacketDetail& d) { d.info = view_info("Created", 5, 5); },
         [](const PacketViewFacts& f) {
             EXPECT_EQ(f.status, "待领取");
             EXPECT_TRUE(f.red);
             EXPECT_TRUE(f.claim_shown);
             EXPECT_EQ(f.claim_label, "打开红包");
             EXPECT_EQ(f.greeting, "周末快乐");
             EXPECT_TRUE(f.show_claims_enabled);
             EXPECT_EQ(f.amount_label, "红包总金额");
             EXPECT_EQ(f.amount, "10.00 ¥");
             // The count is total minus remaining, 5 - 5 = 0, and does not come from the length of
             // the claims list.
             EXPECT_EQ(f.claimed_count, "已领取 0 / 5 个");
             EXPECT_TRUE(f.no_records);
         }},
        {"ten shares, twelve remaining",
         [](RedPacketDetail& d) { d.info = view_info("Finished", 10, 12); },
         [](const PacketViewFacts& f) {
             // With unsigned counts 10 - 12 would wrap to a huge number, so a remaining count
             // above the total has to show as 0 claimed.
             EXPECT_EQ(f.claimed_count, "已领取 0 / 10 个");
             EXPECT_FALSE(f.red);
         }},
        {"expired with its time",
         [](RedPacketDetail& d) {
             d.info = view_info("Expired", 3, 1);
             // The time has no zone suffix. The line keeps its clock time and drops the seconds.
             d.info->expire_time = "2025-01-01T08:00:00";
         },
         [](const PacketViewFacts& f) {
             EXPECT_EQ(f.status, "已过期");
             EXPECT_EQ(f.expiry_line, "到期时间 2025/01/01 08:00");
         }},
        {"expired without a time", [](RedPacketDetail& d) { d.info = view_info("Expired", 3, 1); },
         [](const PacketViewFacts& f) { EXPECT_FALSE(f.expiry_line); }},
        {"armed: the confirm label, no more button",
         [](RedPacketDetail& d) {
             d.info = view_info("Created", 5, 4);
             d.info->claims = {{"u-x", "2.00", "2026-01-01T07:00:00Z"}};
             // More records are waiting at offset 1, so the button would have a reason to show.
             // Arming alone hides it.
             d.info->claims_more = true;
             d.info->claims_next_skip = 1;
             d.confirm_armed = true;
             d.opened = true;
         },
         [](const PacketViewFacts& f) {
             EXPECT_EQ(f.title, "红包详情");
             EXPECT_EQ(f.claim_label, "确认领取到钱包");
             EXPECT_FALSE(f.more_shown);
             EXPECT_FALSE(f.no_records);
             EXPECT_EQ(f.claimed_count, "已领取 1 / 5 个");
         }},
        {"more records, a failed page",
         [](RedPacketDetail& d) {
             d.info = view_info("Created", 5, 4);
             d.info->claims_more = true;
             d.info->claims_next_skip = 1;
             d.claims_error = "加载失败";
             d.opened = true;
         },
         [](const PacketViewFacts& f) {
             EXPECT_TRUE(f.more_shown);
             EXPECT_EQ(f.more_label, "重试加载领取记录");
             // The list is empty, yet "no records" would be wrong: one share of five is taken, a
             // further page exists and its load failed.
             EXPECT_FALSE(f.no_records);
         }},
        {"claiming: the busy row, no claim, refresh disabled",
         [](RedPacketDetail& d) {
             d.info = view_info("Created", 5, 5);
             // The packet stays claimable in its info, so the hidden button and the changed status
             // come from this flag and not from the packet's state.
             d.claiming = true;
             d.error = "旧的错误";
             d.opened = true;
         },
         [](const PacketViewFacts& f) {
             EXPECT_EQ(f.busy, "正在领取红包…");
             EXPECT_FALSE(f.claim_shown);
             EXPECT_FALSE(f.refresh_enabled);
             EXPECT_EQ(f.status, "正在领取…");
         }},
        {"the own claim's amount",
         [](RedPacketDetail& d) {
             d.info = view_info("Created", 5, 4);
             d.info->currency_symbol.clear();
             // The account's own 3.20 takes the place of the packet's total of 10.00, and the
             // label changes with it.
             d.my_claim = core::RedPacketClaim{kMe, "3.20", "2026-01-01T07:00:00Z"};
             d.opened = true;
         },
         [](const PacketViewFacts& f) {
             EXPECT_EQ(f.amount_label, "我的领取金额");
             // Neither the details nor the message name a currency: a single blank.
             EXPECT_EQ(f.amount, "3.20 ");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting over keeps one case's flags out of the next. The reset also empties the packet
        // id, so it is set again to match the packet the panel was opened for.
        t.detail() = RedPacketDetail{};
        t.detail().packet_id = "rp1";
        c.set(t.detail());
        c.check(t.facts());
    }
}

TEST(RedPacketDetailView, ClaimRowsNameTheClaimer) {
    ViewFixture t;
    struct Case {
        core::RedPacketClaim claim;
        ClaimRowFacts row;
    };
    // The own account reads "我", a receiver in the directory gets its name, and an unknown one
    // shows its id. A time that cannot be parsed is shown as it came.
    const Case cases[] = {
        {{kMe, "1.00", "2025-01-01T08:30:00"}, {"我", "2025/01/01 08:30", "1.00 ¥"}},
        {{test::kOther, "2.00", "2025-01-01T09:00:00"}, {"老李", "2025/01/01 09:00", "2.00 ¥"}},
        {{"u-stranger", "3.00", "不是时间"}, {"u-stranger", "不是时间", "3.00 ¥"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_red_packet_claim_row(c.claim, t.chat().session, QStringLiteral("¥")),
                  c.row)
            << c.claim.receiver_id;
    }
}

TEST(RedPacketDetailView, ThePanelShowsTheEnvelopeThenTheDetails) {
    ViewFixture t;
    // Answers the load that the fixture's click started. The id has to be that of the open packet,
    // or the details would not be taken.
    t.apply(std::make_unique<core::WorkerEvent::RedPacketLoaded>(view_info("Created", 5, 5),
                                                                 std::string("rp1")));
    t.settle();
    QWidget* panel = t.find("message-detail");
    ASSERT_NE(panel, nullptr);
    const int side = envelope_side(t.window->size());
    // For a 900 by 700 window the limits are about 828, 360 and 410, so the side is 360 and the
    // panel 360 by 540. The height's share is taken by two thirds because the envelope is half as
    // high again as it is wide.
    EXPECT_EQ(side, std::min({static_cast<int>(0.92 * t.window->width()), 360,
                              static_cast<int>(0.88 * t.window->height() * 2 / 3)}));
    EXPECT_EQ(panel->width(), side);
    EXPECT_EQ(panel->height(), side * 3 / 2);
    ASSERT_NE(t.find("red-packet-envelope"), nullptr);
    auto* claim = t.window->findChild<QAbstractButton*>(QStringLiteral("claim-red-packet"));
    ASSERT_NE(claim, nullptr);
    EXPECT_EQ(claim->text(), "打开红包");
    claim->click();
    t.settle();
    // Found again, since the pointer from before the press may belong to a replaced button.
    claim = t.window->findChild<QAbstractButton*>(QStringLiteral("claim-red-packet"));
    ASSERT_NE(claim, nullptr);
    EXPECT_EQ(claim->text(), "确认领取到钱包");
    // The first press only arms the claim. The log has been empty since the fixture, so this also
    // shows that loading the details asked for nothing more.
    EXPECT_TRUE(t.worker().submitted.empty());

    auto* show = t.window->findChild<QAbstractButton*>(QStringLiteral("show-red-packet-claims"));
    ASSERT_NE(show, nullptr);
    show->click();
    t.settle();
    panel = t.find("message-detail");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), kPacketDetailsWidth);
    // A cap and not a fixed height: for a 700 pixel window it is 595.
    EXPECT_LE(panel->maximumHeight(), static_cast<int>(t.window->height() * 0.85));
    EXPECT_EQ(t.find("red-packet-envelope"), nullptr);
    ASSERT_NE(t.find("red-packet-summary"), nullptr);
    ASSERT_NE(t.find("refresh-red-packet"), nullptr);
    EXPECT_EQ(t.find("refresh-red-packet")->toolTip(), "刷新详情");
    auto* title = t.find("message-detail")->findChild<components::ElidedLabel*>("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "红包详情");
    // The details disarmed the claim: one press arms, the second claims.
    claim = t.window->findChild<QAbstractButton*>(QStringLiteral("claim-red-packet"));
    ASSERT_NE(claim, nullptr);
    // The details face words its unarmed button differently from the envelope's "打开红包", though
    // both have the same object name.
    EXPECT_EQ(claim->text(), "领取红包");
    claim->click();
    t.settle();
    t.window->findChild<QAbstractButton*>(QStringLiteral("claim-red-packet"))->click();
    t.settle();
    // The log was not cleared during this test, so the exact match shows one claim for all three
    // presses, the one on the envelope included.
    EXPECT_EQ(t.worker().accepted_kinds(),
              std::vector<core::WorkerRequestKind>{core::WorkerRequestKind::ClaimRedPacket});
    // The claim is now out and unanswered, so the busy row stands in for the button.
    ASSERT_NE(t.find("red-packet-busy"), nullptr);
}

TEST(RedPacketDetailView, APageOfRecordsKeepsWhereTheListWasScrolledTo) {
    ViewFixture t;
    // 40 shares with 10 remaining fit the 30 claims added below, enough rows to make the list
    // scroll.
    core::RedPacketInfo info = view_info("Created", 40, 10);
    for (int n = 0; n < 30; ++n) {
        info.claims.push_back({"u-guest" + std::to_string(n), "1.00", "2026-01-01T07:00:00Z"});
    }
    t.apply(std::make_unique<core::WorkerEvent::RedPacketLoaded>(info, std::string("rp1")));
    t.settle();
    t.packets().show_claims();
    // The info came in as complete, which would make the later request do nothing. This opens a
    // next page at offset 30, just after the claims already listed.
    set_claims_next(*t.detail().info, 30);
    t.settle();
    // Looks the scroll area up at each use, so the last check reads the bar on screen after the
    // page came in, even if the content was rebuilt.
    const auto scroll_bar = [&t] {
        return t.window->findChild<QScrollArea*>(QStringLiteral("message-detail-content"))
            ->verticalScrollBar();
    };
    // A scroll bar clamps its value to its maximum, so a shorter list could not be set to 200 and
    // the test would prove nothing.
    ASSERT_GT(scroll_bar()->maximum(), 200);
    scroll_bar()->setValue(200);
    // The request has to come first: a page that was not asked for is dropped, and so is one whose
    // offset differs from the 30 asked for.
    t.packets().request_red_packet_claims();
    t.settle();
    t.apply(std::make_unique<core::WorkerEvent::RedPacketClaimsLoaded>(
        core::RedPacketClaimPage{false, 31, {{"u-last", "1.00", "2026-01-01T07:00:00Z"}}},
        std::string("rp1"), 30));
    t.settle();
    // 30 claims and one new receiver make 31, which shows that the page was really taken before
    // the position is compared.
    EXPECT_EQ(t.detail().info->claims.size(), 31u);
    EXPECT_EQ(scroll_bar()->value(), 200);
}

}  // namespace
}  // namespace mirvok::window
