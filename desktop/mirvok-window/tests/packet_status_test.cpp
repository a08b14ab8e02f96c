// The window's red-packet statuses on the fake worker: the status label's rules (own claim,
// expiry with and without a zone, at its second, remaining count, the state), the visible check's
// choice (final labels and recent asks skipped, never asked first, then the oldest ask, one query
// at a time, a refusal recording nothing), the status answers (another message's dropped, a
// packet id's label stored and its detail kept, none noted as failed, "已领取" kept) and the
// claimed list marking its packets.
#include <gtest/gtest.h>

#include "mirvok-window/red_packets/packet_status.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "red_packet_messages.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::PaneFixture;
using WR = core::WorkerRequest;
using K = core::WorkerRequestKind;

// 2026-01-01T08:00:00Z.
constexpr std::int64_t kNow = 1'767'254'400;

core::RedPacketInfo info_with(std::string state, std::string expiry, std::uint64_t remaining,
                              std::vector<std::string> receivers = {}) {
    core::RedPacketInfo info;
    info.state = std::move(state);
    info.expire_time = std::move(expiry);
    info.remaining_count = remaining;
    info.total_count = 5;
    for (std::string& r : receivers) {
        info.claims.push_back({std::move(r), "1.00", "2026-01-01T07:00:00Z"});
    }
    return info;
}

TEST(RedPacketStatusLabels, FirstMatchingRuleGivesTheLabel) {
    struct Case {
        const char* name;
        core::RedPacketInfo info;
        const char* label;
    };
    const Case cases[] = {
        {"claimed, expired", info_with("Expired", "2025-01-01T00:00:00Z", 0, {"u-x", "me"}),
         "已领取"},
        {"state Expired", info_with("Expired", "", 3), "已过期"},
        {"created, expired", info_with("Created", "2026-01-01T07:59:59Z", 3), "已过期"},
        {"at the second itself", info_with("Created", "2026-01-01T08:00:00Z", 3), "已过期"},
        {"a second ahead", info_with("Created", "2026-01-01T08:00:01Z", 3), "待领取"},
        {"with fraction", info_with("Created", "2026-01-01T07:59:59.900Z", 3), "已过期"},
        {"naive is UTC", info_with("Created", "2026-01-01T12:00:00", 3), "待领取"},
        {"same wall time +08:00", info_with("Created", "2026-01-01T12:00:00+08:00", 3), "已过期"},
        {"naive fraction", info_with("Created", "2026-01-01T07:00:00.25", 3), "已过期"},
        {"unreadable expiry skipped", info_with("Created", "tomorrow", 3), "待领取"},
        {"remaining 0", info_with("Created", "", 0), "已领完"},
        {"Claimed", info_with("Claimed", "", 2), "已领完"},
        {"Finished", info_with("Finished", "", 2), "已领完"},
        {"Created", info_with("Created", "", 2), "待领取"},
        {"unknown state", info_with("Frozen", "2026-02-01T00:00:00Z", 2), "暂不可领取"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(red_packet_status_label(c.info, "me", kNow), c.label) << c.name;
    }
}

struct StatusFixture : PaneFixture {
    PacketStatusFeature::Clock::time_point clock = PacketStatusFeature::Clock::now();
    // In the background no scroll or answer checks by itself.
    bool foreground = false;
    StatusFixture() : PaneFixture(kGroup, {900, 700}) {
        chat().set_foreground_test([this] { return foreground; });
        chat().session.connection_state = session::kConnected;
        status().now = [this] { return clock; };
        worker().clear();
    }
    PacketStatusFeature& status() { return chat().features().packet_status; }
    void show(std::vector<ChatMessage> messages) {
        show_messages(kGroup, std::move(messages));
        worker().clear();
    }
    // The sequences the visible check asked about, one check after another.
    std::vector<std::uint64_t> asked() {
        std::vector<std::uint64_t> out;
        for (const WR::QueryRedPacketStatus* q : worker().requests<WR::QueryRedPacketStatus>()) {
            out.push_back(q->message.seq);
        }
        return out;
    }
    void answer(std::uint64_t seq, std::optional<MessageDetail> detail,
                std::optional<core::RedPacketInfo> info) {
        apply(std::make_unique<core::WorkerEvent::RedPacketStatus>(std::move(info), kGroup,
                                                                   std::move(detail), seq));
        settle();
    }
    void asked_at(std::uint64_t seq, std::chrono::milliseconds ago) {
        status().red_packet_status_requested[PacketMessage{kGroup, seq}] = clock - ago;
    }
};

TEST(RedPacketStatusChecks, TheNeverAskedFirstThenTheOldestAskOneAtATime) {
    using std::chrono::milliseconds;
    StatusFixture t;
    t.show({test::group_packet_message(1, "rp1"), test::message(kGroup, test::kOther, 2),
            test::group_packet_message(3, "rp3"), test::group_packet_message(4, "rp4")});
    // rp1 is finished; rp3 was asked 10 s ago, rp4 never.
    t.status().red_packet_status_labels["rp1"] = "已领完";
    t.asked_at(3, milliseconds(10'000));
    t.status().check_visible_red_packets();
    EXPECT_EQ(t.asked(), std::vector<std::uint64_t>{4});
    // A second check while the answer is out asks nothing.
    t.status().check_visible_red_packets();
    EXPECT_EQ(t.asked(), std::vector<std::uint64_t>{4});
    t.answer(4, MessageDetail{MessageDetail::RedPacket{"rp4", "", "¥", {}, {}}},
             info_with("Created", "", 2));
    t.worker().clear();

    // Asked 40 and 90 s ago: the older one; 29.9 s is too recent, 30 s is not.
    t.asked_at(3, milliseconds(40'000));
    t.asked_at(4, milliseconds(90'000));
    t.status().check_visible_red_packets();
    EXPECT_EQ(t.asked(), std::vector<std::uint64_t>{4});
    t.answer(4, MessageDetail{MessageDetail::RedPacket{"rp4", "", "¥", {}, {}}}, std::nullopt);
    t.worker().clear();
    t.asked_at(3, milliseconds(29'900));
    t.asked_at(4, milliseconds(29'999));
    t.status().check_visible_red_packets();
    EXPECT_TRUE(t.asked().empty());
    t.asked_at(4, milliseconds(30'000));
    t.status().check_visible_red_packets();
    EXPECT_EQ(t.asked(), std::vector<std::uint64_t>{4});
}

TEST(RedPacketStatusChecks, NoCheckOfflineInContactsWithThePanelOrARefusal) {
    StatusFixture t;
    t.show({test::group_packet_message(5, "rp5")});
    struct Case {
        const char* name;
        std::function<void(StatusFixture&)> set;
        std::function<void(StatusFixture&)> undo;
    };
    const Case cases[] = {
        {"offline", [](StatusFixture& f) { f.chat().session.connection_state = 2; },
         [](StatusFixture& f) { f.chat().session.connection_state = session::kConnected; }},
        {"contacts view", [](StatusFixture& f) { f.chat().features().workspace.nav_view = 1; },
         [](StatusFixture& f) { f.chat().features().workspace.nav_view = 0; }},
        {"refused", [](StatusFixture& f) { f.worker().script.refuse_all = true; },
         [](StatusFixture& f) { f.worker().script.refuse_all = false; }},
    };
    for (const Case& c : cases) {
        c.set(t);
        t.worker().clear();
        t.status().check_visible_red_packets();
        EXPECT_TRUE(t.worker().accepted_kinds().empty()) << c.name;
        EXPECT_FALSE(t.status().red_packet_status_inflight) << c.name;
        EXPECT_TRUE(t.status().red_packet_status_requested.empty()) << c.name;
        c.undo(t);
    }
    t.status().check_visible_red_packets();
    EXPECT_EQ(t.worker().accepted_kinds(), std::vector<K>{K::QueryRedPacketStatus});
}

TEST(RedPacketStatusAnswers, StoreTheLabelKeepTheDetailAndNoteWhatFailed) {
    StatusFixture t;
    // The message's packet id comes with the answer (the worker fetched the message again).
    t.show({test::group_packet_message(7, ""), test::group_packet_message(8, "rp8")});
    t.status().check_visible_red_packets();
    ASSERT_EQ(t.asked(), std::vector<std::uint64_t>{7});
    // Another message's answer changes nothing.
    t.answer(8, MessageDetail{MessageDetail::RedPacket{"rp8", "", "¥", {}, {}}},
             info_with("Created", "", 1));
    EXPECT_EQ(t.status().red_packet_status_inflight, (PacketMessage{kGroup, 7}));
    EXPECT_FALSE(t.status().red_packet_status_labels.contains("rp8"));
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，正在查询");

    // No packet named: noted, the card says so, and the next visible packet is asked about.
    t.answer(7, std::nullopt, std::nullopt);
    EXPECT_TRUE(t.status().red_packet_status_failed.contains(PacketMessage{kGroup, 7}));
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，暂未查到状态");

    // A later answer with the id: the label stored, the note dropped, the detail kept.
    t.status().red_packet_status_inflight.reset();
    t.status().red_packet_status_requested.clear();
    t.worker().clear();
    ASSERT_TRUE(t.status().request_red_packet_status(test::group_packet_message(7, "")));
    const MessageDetail found{MessageDetail::RedPacket{"rp7", "生日快乐", "¥", {}, {}}};
    t.answer(7, found, info_with("Created", "", 1));
    EXPECT_FALSE(t.status().red_packet_status_failed.contains(PacketMessage{kGroup, 7}));
    EXPECT_EQ(t.status().red_packet_status_labels["rp7"], "待领取");
    EXPECT_EQ(t.chat().session.stored_messages[kGroup][0].detail, found);
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，待领取");

    // "已领取" stays whatever a later answer says.
    t.status().red_packet_status_labels["rp7"] = "已领取";
    t.status().red_packet_status_inflight.reset();
    ASSERT_TRUE(t.status().request_red_packet_status(t.chat().session.stored_messages[kGroup][0]));
    t.answer(7, found, info_with("Expired", "", 0));
    EXPECT_EQ(t.status().red_packet_status_labels["rp7"], "已领取");
}

TEST(RedPacketStatusAnswers, TheClaimedListMarksEachPacket) {
    StatusFixture t;
    t.show({test::group_packet_message(9, "rp9")});
    t.status().red_packet_status_labels["rp9"] = "待领取";
    t.apply(std::make_unique<core::WorkerEvent::ClaimedRedPacketsLoaded>(
        std::vector<std::string>{"rp9", "rp-unseen"}));
    t.settle();
    EXPECT_EQ(t.status().red_packet_status_labels["rp9"], "已领取");
    EXPECT_EQ(t.status().red_packet_status_labels["rp-unseen"], "已领取");
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，已领取");
}

TEST(RedPacketStatusChecks, InFrontAScrollAndEachAnswerAskAboutTheNext) {
    StatusFixture t;
    t.show({test::group_packet_message(1, "rp1"), test::group_packet_message(2, "rp2")});
    t.chat().features().timeline.after_timeline_scroll(false);
    EXPECT_TRUE(t.asked().empty());
    t.foreground = true;
    t.chat().features().timeline.after_timeline_scroll(false);
    EXPECT_EQ(t.asked(), std::vector<std::uint64_t>{1});
    t.answer(1, MessageDetail{MessageDetail::RedPacket{"rp1", "", "¥", {}, {}}},
             info_with("Finished", "", 0));
    EXPECT_EQ(t.asked(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-0")), "红包，已领完");
    EXPECT_EQ(t.tooltip(QStringLiteral("open-red-packet-1")), "红包，正在查询");
}

}  // namespace
}  // namespace mirvok::window
