// The red packet the detail panel shows, on the fake worker: opening from the card's click (a
// claimed packet loads nothing, reopening keeps the details, another packet starts afresh), a
// message without a packet id resolved through its status, answers for another packet, the
// first page of claims after a load, pages at the asked cursor with each receiver once and the
// own claim marking the packet, and the claim's two presses, refusals and the attempt that is
// never made twice.
#include <gtest/gtest.h>

#include "mirvok-window/red_packets/packet_detail.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "red_packet_messages.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::kMe;
using test::PaneFixture;
using WR = core::WorkerRequest;
using WE = core::WorkerEvent;
using K = core::WorkerRequestKind;

core::RedPacketClaim claim_of(std::string who, std::string amount = "1.00") {
    return {std::move(who), std::move(amount), "2026-01-01T07:00:00Z"};
}

core::RedPacketInfo claimable_info(std::vector<core::RedPacketClaim> claims = {}) {
    core::RedPacketInfo info;
    info.description = "周末快乐";
    info.total_amount = "10.00";
    info.currency_symbol = "¥";
    info.state = "Created";
    info.total_count = 5;
    info.remaining_count = 5 - claims.size();
    info.claims = std::move(claims);
    return info;
}

struct DetailFixture : PaneFixture {
    DetailFixture() : PaneFixture(kGroup, {900, 700}) {
        // In the background no scroll asks about a packet by itself.
        chat().set_foreground_test([] { return false; });
        chat().session.connection_state = session::kConnected;
        worker().clear();
    }
    PacketDetailFeature& packets() { return chat().features().packet_detail; }
    RedPacketDetail& detail() { return packets().detail; }
    PacketStatusFeature& status() { return chat().features().packet_status; }
    void show(std::vector<ChatMessage> messages) {
        show_messages(kGroup, std::move(messages));
        worker().clear();
    }
    std::vector<std::string> loads() {
        std::vector<std::string> out;
        for (const WR::LoadRedPacket* r : worker().requests<WR::LoadRedPacket>()) {
            out.push_back(r->packet_id);
        }
        return out;
    }
    std::vector<std::uint64_t> pages() {
        std::vector<std::uint64_t> out;
        for (const WR::LoadRedPacketClaims* r : worker().requests<WR::LoadRedPacketClaims>()) {
            out.push_back(r->offset);
        }
        return out;
    }
    void loaded(std::string id, expected<core::RedPacketInfo, std::string> info) {
        apply(std::make_unique<WE::RedPacketLoaded>(std::move(info), std::move(id)));
        settle();
    }
    void page(std::string id, std::uint64_t offset,
              expected<core::RedPacketClaimPage, std::string> page) {
        apply(std::make_unique<WE::RedPacketClaimsLoaded>(std::move(page), std::move(id), offset));
        settle();
    }
    void claimed(std::string id, expected<core::RedPacketClaim, std::string> claim) {
        apply(std::make_unique<WE::RedPacketClaimed>(std::move(id), std::move(claim)));
        settle();
    }
    // Opens rp1 by its card and brings in its details and an empty last page.
    void open_loaded(core::RedPacketInfo info = claimable_info()) {
        click(QStringLiteral("open-red-packet-0"));
        settle();
        loaded("rp1", std::move(info));
        page("rp1", 0, core::RedPacketClaimPage{});
        worker().clear();
    }
};

TEST(RedPacketDetailOpening, TheCardsClickOpensThePanelAndLoadsUnlessClaimed) {
    DetailFixture t;
    t.show({test::group_packet_message(4, "rp1"), test::group_packet_message(5, "rp2")});
    t.click(QStringLiteral("open-red-packet-0"));
    t.settle();
    const MessageDetailPanel* panel = t.packets().packet_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->conversation, kGroup);
    EXPECT_EQ(panel->message_seq, 4u);
    EXPECT_EQ(t.detail().packet_id, "rp1");
    EXPECT_TRUE(t.detail().opened_at.has_value());
    EXPECT_EQ(t.loads(), std::vector<std::string>{"rp1"});
    EXPECT_TRUE(t.detail().loading);

    // A packet the table marks "已领取" opens without a request.
    t.worker().clear();
    t.status().red_packet_status_labels["rp2"] = "已领取";
    t.click(QStringLiteral("open-red-packet-1"));
    t.settle();
    EXPECT_EQ(t.detail().packet_id, "rp2");
    EXPECT_FALSE(t.detail().loading);
    EXPECT_TRUE(t.worker().submitted.empty());
}

TEST(RedPacketDetailOpening, ReopeningKeepsTheDetailsAnotherPacketStartsAfresh) {
    DetailFixture t;
    t.show({test::group_packet_message(4, "rp1"), test::group_packet_message(5, "rp2")});
    t.open_loaded(claimable_info({claim_of(kMe, "2.00")}));
    ASSERT_TRUE(t.detail().info && t.detail().my_claim);
    t.detail().confirm_armed = true;
    t.detail().opened = true;
    t.chat().features().details.close_message_detail();
    t.settle();
    // Closing leaves the state; the same packet again keeps the details and the claim.
    EXPECT_TRUE(t.detail().info.has_value());
    t.click(QStringLiteral("open-red-packet-0"));
    t.settle();
    EXPECT_TRUE(t.detail().info.has_value());
    EXPECT_EQ(t.detail().my_claim, claim_of(kMe, "2.00"));
    EXPECT_FALSE(t.detail().confirm_armed);
    EXPECT_FALSE(t.detail().opened);
    // Another packet: nothing of the first.
    t.worker().script.refuse_all = true;
    t.click(QStringLiteral("open-red-packet-1"));
    t.settle();
    EXPECT_EQ(t.detail().packet_id, "rp2");
    EXPECT_FALSE(t.detail().info.has_value());
    EXPECT_FALSE(t.detail().my_claim.has_value());
    // Its load refused: the busy texts.
    EXPECT_FALSE(t.detail().loading);
    EXPECT_EQ(t.detail().error, "暂时无法查询红包，请稍后重试");
    EXPECT_EQ(t.chat().session.status_text, "后台任务繁忙，请稍后重试");
}

TEST(RedPacketDetailOpening, AMessageWithoutAPacketIdIsResolvedThroughItsStatus) {
    DetailFixture t;
    t.show({test::group_packet_message(6, "")});
    t.click(QStringLiteral("open-red-packet-0"));
    t.settle();
    ASSERT_EQ(t.worker().accepted_kinds(), std::vector<K>{K::QueryRedPacketStatus});
    EXPECT_TRUE(t.detail().loading);
    // Asking again while that query is out counts as made.
    t.detail().loading = false;
    t.packets().load_red_packet_detail();
    EXPECT_TRUE(t.detail().loading);
    EXPECT_EQ(t.worker().accepted_kinds(), std::vector<K>{K::QueryRedPacketStatus});

    // The answer names no packet: the lookup error.
    t.apply(std::make_unique<WE::RedPacketStatus>(std::nullopt, kGroup, std::nullopt, 6));
    t.settle();
    EXPECT_FALSE(t.detail().loading);
    EXPECT_EQ(t.detail().error, "暂未找到红包编号，请重试查询原消息");

    // Asked again, the answer names it: the panel takes the detail and its details are loaded.
    t.worker().clear();
    t.packets().load_red_packet_detail();
    const MessageDetail found{MessageDetail::RedPacket{"rp6", "生日快乐", "¥", {}, {}}};
    t.apply(std::make_unique<WE::RedPacketStatus>(claimable_info(), kGroup, found, 6));
    t.settle();
    EXPECT_EQ(t.detail().packet_id, "rp6");
    EXPECT_EQ(t.packets().packet_panel()->detail, found);
    EXPECT_EQ(t.loads(), std::vector<std::string>{"rp6"});
    EXPECT_TRUE(t.detail().loading);
    EXPECT_FALSE(t.detail().error);

    // A message the panel cannot find (seq 0) cannot be asked about.
    t.chat().features().workspace.overlays.message_detail->message_seq = 0;
    t.detail() = RedPacketDetail{};
    t.packets().load_red_packet_detail();
    EXPECT_EQ(t.detail().error, "暂时无法查询红包原消息，请稍后重试");
}

TEST(RedPacketDetailAnswers, AnotherPacketsAnswerTouchesOnlyTheTableAndTheTime) {
    DetailFixture t;
    t.show({test::group_packet_message(4, "rp1")});
    t.click(QStringLiteral("open-red-packet-0"));
    t.settle();
    t.status().red_packet_status_requested.clear();
    t.loaded("rp-other", claimable_info());
    EXPECT_TRUE(t.detail().loading);
    EXPECT_FALSE(t.detail().info.has_value());
    EXPECT_EQ(t.status().red_packet_status_labels["rp-other"], "待领取");
    EXPECT_TRUE(t.status().red_packet_status_requested.contains(PacketMessage{kGroup, 4}));
    t.claimed("rp-other", claim_of(kMe));
    EXPECT_EQ(t.status().red_packet_status_labels["rp-other"], "已领取");
    EXPECT_FALSE(t.detail().my_claim.has_value());
    // A failed load keeps nothing but its text.
    t.loaded("rp1", unexpected(std::string("红包不存在")));
    EXPECT_FALSE(t.detail().loading);
    EXPECT_EQ(t.detail().error, "红包不存在");
    EXPECT_FALSE(t.detail().info.has_value());
}

TEST(RedPacketDetailClaims, TheFirstPageFollowsTheLoadAndBlocksTheClaimUntilItCame) {
    DetailFixture t;
    t.show({test::group_packet_message(4, "rp1")});
    t.click(QStringLiteral("open-red-packet-0"));
    t.settle();
    t.worker().clear();
    t.loaded("rp1", claimable_info({claim_of("u-a")}));
    EXPECT_EQ(t.pages(), std::vector<std::uint64_t>{0});
    EXPECT_TRUE(t.detail().claims_loading);
    EXPECT_FALSE(t.packets().can_claim_red_packet());

    // Answers for another packet or another cursor are dropped.
    t.page("rp-other", 0, core::RedPacketClaimPage{false, 2, {claim_of("u-x")}});
    t.page("rp1", 20, core::RedPacketClaimPage{false, 22, {claim_of("u-x")}});
    EXPECT_TRUE(t.detail().claims_loading);
    EXPECT_EQ(t.detail().info->claims.size(), 1u);

    // The page: u-a already listed, u-b twice in it; each once, in order.
    t.page("rp1", 0,
           core::RedPacketClaimPage{true, 3, {claim_of("u-a"), claim_of("u-b"), claim_of("u-b")}});
    EXPECT_FALSE(t.detail().claims_loading);
    std::vector<std::string> receivers;
    for (const core::RedPacketClaim& c : t.detail().info->claims) {
        receivers.push_back(c.receiver_id);
    }
    EXPECT_EQ(receivers, (std::vector<std::string>{"u-a", "u-b"}));
    EXPECT_EQ(claims_next(*t.detail().info), std::optional<std::uint64_t>(3));
    EXPECT_TRUE(t.packets().can_claim_red_packet());
    // A page without a request is dropped.
    t.page("rp1", 3, core::RedPacketClaimPage{false, 4, {claim_of("u-c")}});
    EXPECT_EQ(t.detail().info->claims.size(), 2u);

    // The next page fails, its text kept; then it lists the account: "已领取" and the own claim.
    t.worker().clear();
    t.packets().request_red_packet_claims();
    EXPECT_EQ(t.pages(), std::vector<std::uint64_t>{3});
    t.page("rp1", 3, unexpected(std::string("加载失败")));
    EXPECT_EQ(t.detail().claims_error, "加载失败");
    EXPECT_EQ(claims_next(*t.detail().info), std::optional<std::uint64_t>(3));
    t.packets().request_red_packet_claims();
    EXPECT_FALSE(t.detail().claims_error);
    t.page("rp1", 3, core::RedPacketClaimPage{false, 4, {claim_of(kMe, "3.50")}});
    EXPECT_EQ(t.detail().my_claim, claim_of(kMe, "3.50"));
    EXPECT_EQ(t.status().red_packet_status_labels["rp1"], "已领取");
    EXPECT_EQ(claims_next(*t.detail().info), std::nullopt);
    EXPECT_FALSE(t.packets().can_claim_red_packet());
    // The list is complete: no further request.
    t.worker().clear();
    t.packets().request_red_packet_claims();
    EXPECT_TRUE(t.worker().submitted.empty());

    // A refused page: the busy texts.
    set_claims_next(*t.detail().info, 4);
    t.worker().script.refuse_all = true;
    t.packets().request_red_packet_claims();
    EXPECT_FALSE(t.detail().claims_loading);
    EXPECT_EQ(t.detail().claims_error, "暂时无法加载领取记录，请重试");
    EXPECT_EQ(t.chat().session.status_text, "后台任务繁忙，请稍后重试");
}

TEST(RedPacketDetailClaims, TwoPressesClaimOnceAndAFailedClaimBlocksTheNext) {
    DetailFixture t;
    t.show({test::group_packet_message(4, "rp1"), test::group_packet_message(5, "rp2")});
    t.open_loaded();
    ASSERT_TRUE(t.packets().can_claim_red_packet());
    t.packets().press_claim();
    EXPECT_TRUE(t.detail().confirm_armed);
    EXPECT_TRUE(t.worker().submitted.empty());
    t.packets().press_claim();
    ASSERT_EQ(t.worker().accepted_kinds(), std::vector<K>{K::ClaimRedPacket});
    EXPECT_EQ(t.worker().requests<WR::ClaimRedPacket>()[0]->packet_id, "rp1");
    EXPECT_TRUE(t.detail().claiming);
    EXPECT_FALSE(t.detail().confirm_armed);
    EXPECT_FALSE(t.packets().can_claim_red_packet());

    // It fails: the text shows, and even after a fresh load no second claim is allowed.
    t.claimed("rp1", unexpected(std::string("领取结果待确认")));
    EXPECT_FALSE(t.detail().claiming);
    EXPECT_EQ(t.detail().error, "领取结果待确认");
    t.worker().clear();
    t.packets().refresh();
    t.loaded("rp1", claimable_info());
    t.page("rp1", 0, core::RedPacketClaimPage{});
    EXPECT_FALSE(t.detail().error);
    EXPECT_FALSE(t.packets().can_claim_red_packet());
    t.packets().press_claim();
    t.packets().press_claim();
    EXPECT_TRUE(t.worker().requests<WR::ClaimRedPacket>().empty());

    // Another packet: its claim refused is disarmed with its text and is no attempt.
    t.click(QStringLiteral("open-red-packet-1"));
    t.settle();
    ASSERT_EQ(t.detail().packet_id, "rp2");
    t.loaded("rp2", claimable_info());
    t.page("rp2", 0, core::RedPacketClaimPage{});
    t.worker().script.refuse_all = true;
    t.packets().press_claim();
    t.packets().press_claim();
    EXPECT_FALSE(t.detail().confirm_armed);
    EXPECT_EQ(t.detail().error, "暂时无法提交领取请求");
    EXPECT_FALSE(t.packets().claim_attempts.contains("rp2"));

    // Accepted at last, it succeeds: "已领取", the claim kept, the details face, a reload.
    t.worker().script.refuse_all = false;
    t.packets().refresh();
    t.loaded("rp2", claimable_info());
    t.page("rp2", 0, core::RedPacketClaimPage{});
    t.packets().press_claim();
    t.packets().press_claim();
    t.worker().clear();
    t.claimed("rp2", claim_of(kMe, "2.00"));
    EXPECT_EQ(t.status().red_packet_status_labels["rp2"], "已领取");
    EXPECT_EQ(t.detail().my_claim, claim_of(kMe, "2.00"));
    EXPECT_TRUE(t.detail().opened);
    EXPECT_EQ(t.loads(), std::vector<std::string>{"rp2"});
    EXPECT_TRUE(t.packets().claim_attempts.contains("rp1"));
}

}  // namespace
}  // namespace mirvok::window
