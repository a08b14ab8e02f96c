// A group's member changes through the core's own client are told to the group's members over
// their real-time links as "memberUpdate": the member list of the group changed, a mute with the
// member and its end. A refused change tells nobody.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/groups/invitations_moderation.hpp"

namespace mirvok::dev {
namespace {

using namespace std::chrono_literals;
using core::WorkerEvent;

// Events of other types, GroupMemberMuted among them, give a null pointer here and do not count,
// nor does a member change in another group.
bool member_state_of(const core::WorkerEvent& e, const ConversationKey& group) {
    const auto* told = core::as<WorkerEvent::GroupMemberStateChanged>(e);
    return told != nullptr && told->group == group;
}

TEST_F(DevServiceTest, MemberChangesAreToldToTheGroupsMembers) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    core::ApiClient chen = signed_in(kSecond, kSecondPassword);
    // The link listens from before the first change; the changes themselves are made by 林晓, so
    // what arrives here was told to another member.
    auto member = connected(chen);
    ASSERT_TRUE(member->client);
    const std::vector<std::string> wang{"u-wang"};
    struct Case {
        const char* change;
        std::function<bool()> make;
    };
    // The order matters, since each case starts from the world the one before left. 王芳 is
    // blacklisted and released, removed and added again, made a manager and demoted, so she is a
    // plain member when the transfer comes. The transfer stands last because it takes from 林晓 the
    // ownership under which she makes the other changes. In change_group_manager 1 appoints, 2
    // revokes and 0 transfers.
    const Case cases[] = {
        {"blacklist add",
         [&] { return core::manage_group_member(lin, kWeekend, "u-wang", true, 1).has_value(); }},
        {"blacklist remove",
         [&] { return core::manage_group_member(lin, kWeekend, "u-wang", true, 0).has_value(); }},
        {"members_delete",
         [&] { return core::change_group_members(lin, kWeekend, wang, true).has_value(); }},
        {"members",
         [&] { return core::change_group_members(lin, kWeekend, wang, false).has_value(); }},
        {"managers",
         [&] { return core::change_group_manager(lin, kWeekend, "u-wang", 1).has_value(); }},
        {"managers revoked",
         [&] { return core::change_group_manager(lin, kWeekend, "u-wang", 2).has_value(); }},
        {"transfer",
         [&] { return core::change_group_manager(lin, kWeekend, "u-chen", 0).has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(c.make());
        // All cases wait for the same kind of event, which does not say what changed. Making one
        // change at a time and waiting for its event before the next ties the two together.
        const auto seen = member->poll_until(
            [](const core::WorkerEvent& e) { return member_state_of(e, kWeekend); });
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(member_state_of(*seen.back(), kWeekend));
    }
    // 陈默 owns the group now: 林晓, a plain member, may mute nobody, and nobody is told.
    EXPECT_FALSE(core::manage_group_member(lin, kWeekend, "u-wang", false, 2));
    // Silence cannot be waited for with a predicate, so the test collects whatever arrives within
    // 300 ms and checks each event. Unrelated events are allowed.
    for (const auto& event : member->poll_for(300ms)) {
        EXPECT_FALSE(member_state_of(*event, kWeekend)) << "a refused change is not told";
    }
}

TEST_F(DevServiceTest, AMuteIsToldWithTheMemberAndItsEnd) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    core::ApiClient chen = signed_in(kSecond, kSecondPassword);
    auto member = connected(chen);
    ASSERT_TRUE(member->client);
    // The time is taken before the mute is requested and cut to whole seconds, so it serves as a
    // lower bound for the moment from which the mute is counted.
    const auto before =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    // Ten minutes (key 2), then lifted.
    for (const std::uint8_t key : {std::uint8_t{2}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(key));
        ASSERT_TRUE(core::manage_group_member(lin, kWeekend, "u-wang", false, key));
        // The predicate accepts a mute in any group and of any member; the checks below then
        // require the right group and uid, so a wrong one shows up as a mismatch instead of a
        // timeout.
        const auto seen = member->poll_until(
            [](const core::WorkerEvent& e) { return core::as<WorkerEvent::GroupMemberMuted>(e); });
        ASSERT_FALSE(seen.empty());
        const auto* muted = core::as<WorkerEvent::GroupMemberMuted>(*seen.back());
        ASSERT_NE(muted, nullptr);
        EXPECT_EQ(muted->group, kWeekend);
        EXPECT_EQ(muted->member_uid, "u-wang");
        // Lifting a mute is told by the same event type, with 0 in place of an end time.
        if (key == 0) {
            EXPECT_EQ(muted->mute_until, 0u);
        } else {
            // The end is an absolute time, not a duration. With `before` at 1000 it must lie from
            // 1600 to 1660: ten minutes, plus up to a minute for a slow run.
            EXPECT_GE(muted->mute_until, before + 600);
            EXPECT_LE(muted->mute_until, before + 600 + 60);
        }
    }
}

}  // namespace
}  // namespace mirvok::dev
