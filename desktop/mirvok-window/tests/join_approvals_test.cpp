// The join review in a group invitation notice offscreen: who sees it, its labels from "查看邀请"
// through "已通过" with the requests each click posts, the loaded details' lines, approvals of a
// dissolved group, failures, and what a conversation switch keeps; then the painted row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-window/groups/join_approvals.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

// The default invitation and the events that loaded() applies share this number, so they meet in
// the same (group, number) pair. A test that needs a second pair passes its own number.
constexpr const char* kInviteNo = "inv-0a1b2c";

// Passing std::nullopt makes a notice of the same type and text but without an invite number,
// which gets no review.
ChatMessage invitation(std::uint64_t seq, std::optional<std::string> invite_no = kInviteNo,
                       const ConversationKey& in = kGroup) {
    ChatMessage m = numbered(in, kOther, seq);
    m.content_type = 1009;
    m.text = "王芳邀请孙悦加入群聊";
    m.group_invite = std::move(invite_no);
    return m;
}

// The inviter, the remark, the invitees and the approved flag, in that order. With the defaults
// the review shows two lines: the inviter with both names joined by "、", then the remark.
core::GroupInviteDetails details(bool approved = false, std::string remark = "一起玩") {
    return core::GroupInviteDetails{"王芳", std::move(remark), {"孙悦", "赵磊"}, approved};
}

// The review's state without a painted pane: the group and the user's role are written straight
// into the session, clicks go to the timeline feature, and the worker's answers are applied as
// events whose effect the tests check right after.
struct ReviewFixture : ConversationFixture {
    explicit ReviewFixture(std::uint8_t role = core::kGroupRoleAdministrator) {
        chat.session.open_conversation = kGroup;
        chat.session.group_states[kGroup].role = role;
    }
    GroupInvitesFeature& invites() { return chat.features().group_invites; }
    // Asks the timeline anew on each call, so an assertion sees the current state. The default
    // message is built afresh each time too, which works because the state hangs on the group and
    // invite number and not on the message object.
    std::optional<JoinReviewLook> look(const ChatMessage& m = invitation(12)) {
        return chat.features().timeline.join_review(m);
    }
    std::string label(const ChatMessage& m = invitation(12)) {
        const auto shown = look(m);
        return shown ? std::string(shown->label) : "<none>";
    }
    // Calls the handler directly, even when the look is disabled or there is none. The tests that
    // expect no request therefore check the handler's own conditions, not a blocked button.
    void click(const ChatMessage& m = invitation(12)) {
        chat.features().timeline.join_review_clicked(m);
    }
    // Answers for kInviteNo only; an answer for another number has to be applied by hand. No click
    // is needed before it.
    void loaded(core::GroupInviteDetails d = details()) {
        f.apply(std::make_unique<WorkerEvent::GroupInviteLoaded>(kGroup, kInviteNo, std::move(d)));
    }
};

TEST(JoinApprovals, OnlyOwnersAndAdminsOfTheGroupSeeTheReview) {
    struct Case {
        std::uint8_t role;
        ChatMessage message;
        const char* shown;
    };
    // Has an invite number but lies in a one-to-one conversation, so even the owner role set for
    // kGroup shows no review.
    ChatMessage in_person = invitation(3, kInviteNo, kPeer);
    const std::vector<Case> cases = {
        {core::kGroupRoleMember, invitation(12), "<none>"},
        {core::kGroupRoleUnknown, invitation(12), "<none>"},
        {core::kGroupRoleOwner, invitation(12), "查看邀请"},
        {core::kGroupRoleAdministrator, invitation(12), "查看邀请"},
        {core::kGroupRoleOwner, invitation(12, std::nullopt), "<none>"},
        {core::kGroupRoleOwner, in_person, "<none>"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so neither a posted request nor a pending pair carries over
        // to the next role.
        ReviewFixture x(c.role);
        EXPECT_EQ(x.label(c.message), c.shown) << "role " << int(c.role);
        const bool shown = std::string(c.shown) != "<none>";
        if (shown) {
            // The id ends in the message's seq: seq 12 gives "group-review-12", the id by which
            // the painted row is found and clicked.
            EXPECT_EQ(x.look(c.message)->id, "group-review-12");
        }
        x.click(c.message);
        EXPECT_EQ(x.f.worker().submitted.empty(), !shown) << "role " << int(c.role);
    }
}

TEST(JoinApprovals, LabelsFromViewThroughApprovedWithTheirRequests) {
    ReviewFixture x;
    EXPECT_EQ(x.label(), "查看邀请");
    EXPECT_TRUE(x.look()->lines.empty());
    x.click();
    const auto loads = x.f.worker().requests<WorkerRequest::LoadGroupInvite>();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0]->group, kGroup);
    EXPECT_EQ(loads[0]->invite_no, kInviteNo);
    EXPECT_EQ(x.label(), "正在加载…");
    EXPECT_TRUE(x.look()->busy);
    EXPECT_TRUE(x.look()->disabled);
    // The pair is still pending, so this second click adds nothing and the count of submitted
    // requests stays at 1.
    x.click();
    EXPECT_EQ(x.f.worker().submitted.size(), 1u) << "one request per pair";

    x.loaded();
    EXPECT_EQ(x.label(), "确认通过邀请");
    EXPECT_FALSE(x.look()->disabled);
    EXPECT_EQ(x.look()->lines, (std::vector<std::string>{"王芳 邀请 孙悦、赵磊", "一起玩"}));
    x.click();
    const auto accepts = x.f.worker().requests<WorkerRequest::AcceptGroupInvite>();
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_EQ(accepts[0]->invite_no, kInviteNo);
    EXPECT_EQ(x.label(), "正在审批…");
    EXPECT_TRUE(x.look()->busy);

    x.f.apply(std::make_unique<WorkerEvent::GroupInviteAccepted>(kGroup, kInviteNo));
    EXPECT_EQ(x.label(), "已通过");
    EXPECT_TRUE(x.look()->disabled);
    EXPECT_FALSE(x.look()->busy);
    EXPECT_EQ(x.chat.session.status_text, "邀请已通过");
    // Empties the record of the load and accept requests, so the check below sees only what the
    // click on an approved notice posts.
    x.f.worker().clear();
    x.click();
    EXPECT_TRUE(x.f.worker().submitted.empty());
}

TEST(JoinApprovals, DetailsAlreadyApprovedShowApprovedAtOnceAndAnEmptyRemarkNoLine) {
    ReviewFixture x;
    // Details that arrive without a click are stored all the same, and their approved flag alone
    // is enough for the final label.
    x.loaded(details(/*approved=*/true, ""));
    EXPECT_EQ(x.label(), "已通过");
    EXPECT_EQ(x.look()->lines, std::vector<std::string>{"王芳 邀请 孙悦、赵磊"});
    x.click();
    EXPECT_TRUE(x.f.worker().submitted.empty());
}

TEST(JoinApprovals, FailuresReturnToTheIdleLabelAndARefusalShowsTheBusyStatus) {
    ReviewFixture x;
    x.refuse({K::LoadGroupInvite});
    x.click();
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_EQ(x.label(), "查看邀请");
    // Nothing is refused from here on. The refused click left no pending mark, so the next one can
    // post, and it also clears the busy status.
    x.refuse({});
    x.click();
    EXPECT_EQ(x.chat.session.status_text, "");
    x.f.apply(std::make_unique<WorkerEvent::GroupInviteFailed>(kGroup, kInviteNo, "邀请不存在"));
    EXPECT_EQ(x.label(), "查看邀请");
    EXPECT_EQ(x.chat.session.status_text, "邀请不存在");
    x.click();
    x.loaded();
    x.click();
    x.f.apply(std::make_unique<WorkerEvent::GroupInviteFailed>(kGroup, kInviteNo, "审批失败"));
    // A failed approval keeps the loaded details, so the label falls back to the confirm step and
    // not to "查看邀请" as after a failed load.
    EXPECT_EQ(x.label(), "确认通过邀请");
}

TEST(JoinApprovals, ADissolvedGroupStoresNoDetailsAndNoApproval) {
    ReviewFixture x;
    x.click();
    // The group is dissolved while the load is on its way, so both answers below come too late:
    // they store nothing, yet the pending mark must still go.
    x.chat.session.disbanded_groups.insert(kGroup);
    x.loaded();
    EXPECT_FALSE(x.invites().approvals.details.contains(InvitePair{kGroup, kInviteNo}));
    x.f.apply(std::make_unique<WorkerEvent::GroupInviteAccepted>(kGroup, kInviteNo));
    EXPECT_TRUE(x.invites().approvals.approved.empty());
    EXPECT_TRUE(x.invites().approvals.pending.empty());
}

TEST(JoinApprovals, ASwitchForgetsLoadedDetailsButNotApprovalsAndLeavingDropsBoth) {
    ReviewFixture x;
    // Two pairs in one group: the first stops at loaded, the second goes on to approved, so the
    // switch below can treat them differently.
    const ChatMessage second = invitation(13, "inv-second");
    x.click();
    x.loaded();
    x.click(second);
    x.f.apply(std::make_unique<WorkerEvent::GroupInviteLoaded>(kGroup, "inv-second", details()));
    x.click(second);
    x.f.apply(std::make_unique<WorkerEvent::GroupInviteAccepted>(kGroup, "inv-second"));
    ASSERT_EQ(x.label(), "确认通过邀请");
    ASSERT_EQ(x.label(second), "已通过");

    x.chat.select_conversation(kPeer, false, true);
    x.chat.select_conversation(kGroup, false, true);
    EXPECT_EQ(x.label(), "查看邀请") << "loaded details are cleared";
    EXPECT_EQ(x.label(second), "已通过") << "an approval of this run stays";

    x.f.apply(std::make_unique<WorkerEvent::GroupLeft>(kGroup, std::nullopt, std::uint8_t{3},
                                                       std::uint8_t{0}));
    EXPECT_TRUE(x.invites().approvals.approved.empty());
}

TEST(JoinApprovals, ThePendingNoticeIsTheNewestNotApproved) {
    JoinApprovals approvals;
    const ChatMessage older = invitation(12, "inv-old");
    const ChatMessage newer = invitation(20, "inv-new");
    // Seq 0 and placed after the newer notice, so taking the last invitation in the list would
    // give the wrong answer. The plain message has the highest seq, 30, but no invite number.
    ChatMessage unsent = invitation(0, "inv-unsent");
    const ChatMessage plain = numbered(kGroup, kOther, 30);
    const std::vector<ChatMessage> loaded{older, newer, unsent, plain};
    EXPECT_EQ(pending_invite_notice(approvals, loaded), 20u);
    approvals.approved.insert({kGroup, "inv-new"});
    EXPECT_EQ(pending_invite_notice(approvals, loaded), 12u) << "approved during this run";
    // Without the approval of this run, only the approved flag in the details can rule out seq 20,
    // so the two sources are checked apart.
    approvals.approved.clear();
    approvals.details[{kGroup, "inv-new"}] = details(/*approved=*/true);
    EXPECT_EQ(pending_invite_notice(approvals, loaded), 12u) << "approved by its details";
    approvals.details[{kGroup, "inv-old"}] = details(/*approved=*/false);
    EXPECT_EQ(pending_invite_notice(approvals, loaded), 12u) << "loaded, not approved";
    // Now 20 is out by its details and 12 by the approved set, although the details of 12 still
    // say not approved: either source is enough.
    approvals.approved.insert({kGroup, "inv-old"});
    EXPECT_EQ(pending_invite_notice(approvals, loaded), std::nullopt);
}

TEST(JoinApprovals, LocatingANoticeShowsItInTheOpenGroupAfterTheUpdate) {
    ReviewFixture x;
    x.chat.session.stored_messages[kGroup] = {invitation(12)};
    ++x.chat.session.revision;
    TimelineFeature& timeline = x.chat.features().timeline;
    ASSERT_TRUE(timeline.follow_newest);
    x.invites().locate_group_invite_notice(kGroup, 12);
    // The call only schedules the scroll, so the timeline still follows the newest message until
    // events are processed.
    EXPECT_TRUE(timeline.follow_newest) << "not inside the click";
    ASSERT_TRUE(run_until([&] { return !timeline.follow_newest; }))
        << "the loaded notice is scrolled to";
    EXPECT_FALSE(x.chat.features().located.context);

    // A notice not loaded opens in the located context.
    x.invites().locate_group_invite_notice(kGroup, 3);
    // Seq 3 is not among the stored messages, which hold only 12, so there is no row to scroll to.
    ASSERT_TRUE(run_until([&] { return x.chat.features().located.context.has_value(); }));
}

TEST(JoinApprovals, TheNoticeRowPaintsTheReviewAndItsClickPosts) {
    PaneFixture f(kGroup);
    f.chat().session.group_states[kGroup].role = core::kGroupRoleOwner;
    ChatMessage plain = invitation(11, std::nullopt);
    f.show_messages(kGroup, {plain, invitation(12)});
    const std::optional<QRect> button = f.view().element_rect("group-review-12");
    ASSERT_TRUE(button);
    EXPECT_FALSE(f.view().element_rect("group-review-11")) << "a notice without a number";
    // Looks the row up again on each call, since an update may replace it. It gives 0 when the row
    // is not painted or has no review, hence the check that the first height is above 0.
    const auto row_height = [&] {
        for (const MessageRow* row : f.view().painted_rows()) {
            if (row->message().seq == 12 && row->join_review() != nullptr) {
                return row->height();
            }
        }
        return 0;
    };
    const int before = row_height();
    ASSERT_GT(before, 0);
    // A copy of the pixels taken before the first click, to compare with the approved button at
    // the end.
    const QImage idle = f.frame.copy(*button);

    f.worker().clear();
    f.click("group-review-12");
    ASSERT_EQ(f.worker().requests<WorkerRequest::LoadGroupInvite>().size(), 1u);
    f.send(std::make_unique<WorkerEvent::GroupInviteLoaded>(kGroup, kInviteNo, details()));
    f.settle();
    EXPECT_GT(row_height(), before) << "the details' lines join the row";
    f.click("group-review-12");
    EXPECT_EQ(f.worker().requests<WorkerRequest::AcceptGroupInvite>().size(), 1u);
    f.send(std::make_unique<WorkerEvent::GroupInviteAccepted>(kGroup, kInviteNo));
    f.settle();
    // The button's place is asked for again, because the detail lines made the row taller and may
    // have moved it.
    EXPECT_NE(f.frame.copy(*f.view().element_rect("group-review-12")), idle)
        << "the approved button looks different";
}

}  // namespace
}  // namespace mirvok::window::test
