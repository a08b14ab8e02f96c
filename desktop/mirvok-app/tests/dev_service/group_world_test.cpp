// The world's groups through the core's own clients: 周末小队's six members with its bot, its
// muted and its blacklisted member; 安静小组 muted as a whole with 林晓 a plain member; 七十人群's
// seventy members. A change of a group reaches its members over their real-time links as a
// profile change (a switch, the whole-group mute, the name, the disbanding) or a member change
// (someone leaving), and the world keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/groups/group_requests.hpp"

namespace mirvok::dev {
namespace {

using core::WorkerEvent;

const ConversationKey kQuietGroup{"g-quiet", kGroupChannel};
const ConversationKey kCrowdGroup{"g-crowd", kGroupChannel};

// The result points into `list`, so the list must outlive it. Null means the uid is not in the
// list; the last test uses that to show that 林晓 has left.
const core::DirectoryEntry* member_of(const core::GroupMemberList& list, const std::string& uid) {
    const auto found = std::ranges::find_if(
        list.members, [&](const core::DirectoryEntry& m) { return m.key.channel_id == uid; });
    return found == list.members.end() ? nullptr : &*found;
}

TEST_F(DevServiceTest, TheGroupsAsTheirPagesNeedThem) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    const auto weekend = core::fetch_group_members(lin, kWeekend);
    ASSERT_TRUE(weekend) << weekend.error();
    EXPECT_EQ(weekend->members.size(), 6u);
    EXPECT_EQ(weekend->my_role, core::kGroupRoleOwner);
    struct Expected {
        const char* uid;
        std::uint8_t role;
        bool robot;
        bool muted;
        bool blacklisted;
    };
    // Six different uids are looked up here and the list was checked to hold six members, so the
    // table accounts for the whole group: an extra or a missing member fails one of the two
    // checks.
    for (const Expected& e :
         {Expected{"u-lin", core::kGroupRoleOwner, false, false, false},
          Expected{"u-chen", core::kGroupRoleAdministrator, false, false, false},
          Expected{"u-wang", core::kGroupRoleMember, false, false, false},
          Expected{"bot_5c2e8a1f04b7d93e6a10", core::kGroupRoleMember, true, false, false},
          Expected{"u-qian", core::kGroupRoleMember, false, true, false},
          Expected{"u-he", core::kGroupRoleMember, false, false, true}}) {
        SCOPED_TRACE(e.uid);
        const core::DirectoryEntry* m = member_of(*weekend, e.uid);
        // The checks below dereference `m`, so a missing member has to end the test here.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->role, e.role);
        EXPECT_EQ(m->is_robot, e.robot);
        // mute_until counts Unix seconds and the threshold lies in the year 2033. Only 钱's row,
        // u-qian, expects a mute lasting beyond it; 0 or an earlier end counts as not muted.
        EXPECT_EQ(m->mute_until > 2'000'000'000u, e.muted);
        EXPECT_EQ(m->suspended, e.blacklisted);
    }

    const auto quiet = core::fetch_group_settings(lin, kQuietGroup);
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_TRUE(quiet->all_muted);
    EXPECT_EQ(quiet->role, core::kGroupRoleMember);
    const auto crowd = core::fetch_group_members(lin, kCrowdGroup);
    ASSERT_TRUE(crowd) << crowd.error();
    EXPECT_EQ(crowd->members.size(), 70u);
    EXPECT_EQ(crowd->my_role, core::kGroupRoleOwner);
}

// Event cannot be deduced from the argument, so callers name it. The key is captured by value
// because the predicate is stored in the case table and called later, and an event of another type
// fails the null check before its group is read.
template <class Event>
std::function<bool(const WorkerEvent&)> about(const ConversationKey& group) {
    return [group](const WorkerEvent& e) {
        const auto* told = core::as<Event>(e);
        return told != nullptr && told->group == group;
    };
}

TEST_F(DevServiceTest, AGroupsChangesAreToldToItsMembers) {
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    core::ApiClient chen = signed_in(kSecond, kSecondPassword);
    // 陈默's link is opened before the first change, so that each case's event has a listener. He
    // belongs to both groups, which lets one link serve the whole table.
    auto member = connected(chen);
    ASSERT_TRUE(member->client);
    struct Case {
        const char* change;
        std::function<bool()> make;
        std::function<bool(const WorkerEvent&)> told;
    };
    // The lambdas run only in the loop below, in table order and against one world, so the changes
    // add up: 林晓 leaves 安静小组 before it is disbanded, and the reads after the loop see the result
    // of all five. In group_action the first number selects the change and the second its value, 1
    // switching the mute or the approval on.
    const Case cases[] = {
        {"the whole-group mute",
         [&] { return core::group_action(lin, kWeekend, 1, 1).has_value(); },
         about<WorkerEvent::GroupProfileChanged>(kWeekend)},
        {"invitation approval", [&] { return core::group_action(lin, kWeekend, 2, 1).has_value(); },
         about<WorkerEvent::GroupProfileChanged>(kWeekend)},
        {"the name", [&] { return core::rename_group(lin, kWeekend, "周末大队").has_value(); },
         about<WorkerEvent::GroupProfileChanged>(kWeekend)},
        {"林晓 leaving 安静小组",
         [&] { return core::group_action(lin, kQuietGroup, 3, 0).has_value(); },
         about<WorkerEvent::GroupMemberStateChanged>(kQuietGroup)},
        {"its owner disbanding it",
         [&] { return core::group_action(chen, kQuietGroup, 4, 0).has_value(); },
         about<WorkerEvent::GroupProfileChanged>(kQuietGroup)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(c.make());
        // The first three cases wait with the same predicate, so an event proves that 周末小队 was
        // told of a change but not which one. The settings and the name read after the loop settle
        // that.
        const auto seen = member->poll_until(c.told);
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(c.told(*seen.back()));
    }
    const auto weekend = core::fetch_group_settings(chen, kWeekend);
    ASSERT_TRUE(weekend) << weekend.error();
    // Both switches have to survive the later changes: the mute set by the first case must still
    // be on after the approval and the renaming.
    EXPECT_TRUE(weekend->all_muted && weekend->invite_needs_approval);
    // A failed fetch turns into an empty name here and fails the comparison instead of being
    // dereferenced.
    EXPECT_EQ(core::fetch_group_name(chen, kWeekend).value_or(""), "周末大队");
    const auto quiet = core::fetch_group_members(chen, kQuietGroup);
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_EQ(member_of(*quiet, "u-lin"), nullptr) << "林晓 left";
    // A disbanded group still answers its former owner: the member list above and these settings
    // are both read after the disbanding, which shows as a flag and not as an error.
    const auto gone = core::fetch_group_settings(chen, kQuietGroup);
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_TRUE(gone->disbanded);
}

}  // namespace
}  // namespace mirvok::dev
