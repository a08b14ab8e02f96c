// My role in a group and the speaking rule, from session models built for each case: the order
// of the five texts, which mute time is taken, equality with now, the whole-group mute by role,
// the blacklist marks and the recorded send rejections; who may pin.
#include "mirvok-window/groups/speak_rule.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace mirvok::window::test {
namespace {

using core::DirectoryEntry;
using core::GroupSettings;
using session::SessionModel;

// Fills a SessionModel by hand for each case and compares what the rule functions read from it.
// Role and speaking block are checked on the same model because they rank the same records
// differently: the role takes my member record before the group profile, while the mute time is
// taken from the announced value first, then the profile, then the member record. The tables use
// this fixed time so that results do not depend on the day; only the last test reads the live
// clock.
constexpr std::uint64_t kSpeakNow = 1'700'000'000;
// The second field is the kind of conversation: 2 for a group, 1 for a person. Member records
// below use kind 1 as well.
const ConversationKey kSpeakGroup{"g1", 2};
const ConversationKey kSpeakPerson{"u2", 1};

// Makes one row of a group's member list. The blacklist mark of a member is stored in `suspended`,
// unlike the profile's own field for it.
DirectoryEntry member(const std::string& uid, std::uint8_t role, std::uint64_t mute_until = 0,
                      bool blacklisted = false) {
    DirectoryEntry entry;
    entry.key = ConversationKey{uid, 1};
    entry.name = uid;
    entry.role = role;
    entry.mute_until = mute_until;
    entry.suspended = blacklisted;
    return entry;
}

// Makes the group profile as seen by the signed-in user: role, mute time and blacklist mark are
// mine, while all_muted concerns the whole group.
GroupSettings profile(std::uint8_t role, std::uint64_t mute_until = 0, bool all_muted = false,
                      bool blacklisted = false) {
    GroupSettings settings;
    settings.role = role;
    settings.mute_until = mute_until;
    settings.all_muted = all_muted;
    settings.self_blacklisted = blacklisted;
    return settings;
}

struct SpeakCase {
    const char* name;
    std::function<void(SessionModel&)> setup;
    ConversationKey key;
    std::uint8_t role;
    // Empty means that speaking is allowed; otherwise it is the exact text shown.
    std::optional<std::string_view> block;
};

// Cases with two reasons at once fix the order of the texts: dissolved comes before a personal
// mute, a personal mute before the blacklist, and a whole-group mute before a recorded rejection.
TEST(SpeakRule, RoleAndBlockFromTheSessionTables) {
    using namespace core;
    const std::vector<SpeakCase> cases = {
        {"a private conversation", [](SessionModel&) {}, kSpeakPerson, kGroupRoleUnknown,
         std::nullopt},
        {"a group with no records", [](SessionModel&) {}, kSpeakGroup, kGroupRoleUnknown,
         std::nullopt},
        {"the member record wins over the profile's role",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleOwner, 0, true);
             m.group_members[kSpeakGroup] = {member("other", kGroupRoleOwner),
                                             member("me", kGroupRoleMember)};
         },
         kSpeakGroup, kGroupRoleMember, kGroupAllMutedText},
        {"a blacklisted profile wins over an admin record",
         [](SessionModel& m) {
             // A blacklist mark in either record turns the role into unknown, even where the other
             // record names an administrator or owner.
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, 0, false, true);
             m.group_members[kSpeakGroup] = {member("me", kGroupRoleAdministrator)};
         },
         kSpeakGroup, kGroupRoleUnknown, kGroupBlacklistedText},
        {"a blacklisted member record",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleOwner);
             m.group_members[kSpeakGroup] = {member("me", kGroupRoleOwner, 0, true)};
         },
         kSpeakGroup, kGroupRoleUnknown, kGroupBlacklistedText},
        {"the profile's role without a member record",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleAdministrator);
             m.group_members[kSpeakGroup] = {member("other", kGroupRoleMember)};
         },
         kSpeakGroup, kGroupRoleAdministrator, std::nullopt},
        {"a mute time equal to now",
         [](SessionModel& m) {
             // The mute is over in the very second it names: the end time has to be greater than
             // now to block.
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, kSpeakNow);
         },
         kSpeakGroup, kGroupRoleMember, std::nullopt},
        {"a mute time one second after now",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, kSpeakNow + 1);
         },
         kSpeakGroup, kGroupRoleMember, kGroupMutedText},
        {"an announced 0 lifts the profile's running mute",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, kSpeakNow + 60);
             // An entry holding 0 is not the same as no entry. It is the newest word on my mute
             // and cancels the 60 seconds the profile still shows.
             m.own_mute_until[kSpeakGroup] = 0;
         },
         kSpeakGroup, kGroupRoleMember, std::nullopt},
        {"an announced mute over an expired profile",
         [](SessionModel& m) {
             // The time 5 lies far in the past, so the block can come only from the announced
             // value.
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, 5);
             m.own_mute_until[kSpeakGroup] = kSpeakNow + 60;
         },
         kSpeakGroup, kGroupRoleMember, kGroupMutedText},
        {"the profile's 0 is taken before the member record's mute",
         [](SessionModel& m) {
             // A profile with 0 already answers the question, so the member record's 60 seconds
             // are not looked at. The next case shows that record counting once there is no
             // profile.
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, 0);
             m.group_members[kSpeakGroup] = {member("me", kGroupRoleMember, kSpeakNow + 60)};
         },
         kSpeakGroup, kGroupRoleMember, std::nullopt},
        {"the member record's mute without a profile",
         [](SessionModel& m) {
             m.group_members[kSpeakGroup] = {member("me", kGroupRoleMember, kSpeakNow + 60)};
         },
         kSpeakGroup, kGroupRoleMember, kGroupMutedText},
        {"dissolved and muted",
         [](SessionModel& m) {
             m.disbanded_groups.insert(kSpeakGroup);
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, kSpeakNow + 60);
         },
         kSpeakGroup, kGroupRoleMember, kGroupDissolvedText},
        {"muted and blacklisted",
         [](SessionModel& m) {
             // The two results part here: the role is unknown because of the blacklist mark, yet
             // the text names the mute, which is checked first.
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, kSpeakNow + 60, false, true);
         },
         kSpeakGroup, kGroupRoleUnknown, kGroupMutedText},
        {"a whole-group mute with an admin record",
         [](SessionModel& m) {
             // A whole-group mute blocks the plain member role. Administrator, owner and unknown
             // roles may go on speaking, as this case and the next two show.
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, 0, true);
             m.group_members[kSpeakGroup] = {member("me", kGroupRoleAdministrator)};
         },
         kSpeakGroup, kGroupRoleAdministrator, std::nullopt},
        {"a whole-group mute with an owner profile",
         [](SessionModel& m) { m.group_states[kSpeakGroup] = profile(kGroupRoleOwner, 0, true); },
         kSpeakGroup, kGroupRoleOwner, std::nullopt},
        {"a whole-group mute with role 255 and no member record",
         [](SessionModel& m) { m.group_states[kSpeakGroup] = profile(kGroupRoleUnknown, 0, true); },
         kSpeakGroup, kGroupRoleUnknown, std::nullopt},
        {"a rejection with reason 13",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember);
             // A rejection recorded from an earlier send blocks by itself, without any mute or
             // mark in the profile.
             m.send_rejections[kSpeakGroup] = 13;
         },
         kSpeakGroup, kGroupRoleMember, kGroupCheckingText},
        {"a rejection with reason 25 and no running mute",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, 5);
             m.send_rejections[kSpeakGroup] = kMutedRejection;
         },
         kSpeakGroup, kGroupRoleMember, kGroupMutedText},
        {"a rejection under a whole-group mute",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember, 0, true);
             m.send_rejections[kSpeakGroup] = 4;
         },
         kSpeakGroup, kGroupRoleMember, kGroupAllMutedText},
        {"an id that differs from mine only before its last byte",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleAdministrator);
             // "ne" and "me" share their last byte. A comparison of that byte alone would take
             // this blacklisted record for mine and give an unknown role with the blacklist text.
             m.group_members[kSpeakGroup] = {member("ne", kGroupRoleMember, 0, true)};
         },
         kSpeakGroup, kGroupRoleAdministrator, std::nullopt},
        {"another group's records",
         [](SessionModel& m) {
             // Same kind but another id, so neither the dissolved mark nor the rejection may reach
             // the group being asked about.
             const ConversationKey other{"g2", 2};
             m.disbanded_groups.insert(other);
             m.send_rejections[other] = kMutedRejection;
         },
         kSpeakGroup, kGroupRoleUnknown, std::nullopt},
    };
    for (const SpeakCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        // Member records are matched against this id, so without it no row would count as mine.
        model.own_user_id = "me";
        c.setup(model);
        EXPECT_EQ(my_group_role(model, c.key), c.role);
        EXPECT_EQ(group_speak_block_at(model, c.key, kSpeakNow), c.block);
    }
}

// Despite its name, the function asked here is true for more than managers: in a private
// conversation, and for anyone once the group lets members pin. Unlike my_group_role(), it does
// not fall back on the role in the profile, so an owner profile without a member record gives
// false.
TEST(SpeakRule, PinningFollowsTheMemberRoleOrTheGroupsPermission) {
    using namespace core;
    struct PinCase {
        const char* name;
        std::function<void(SessionModel&)> setup;
        ConversationKey key;
        bool manager;
    };
    const std::vector<PinCase> cases = {
        {"a private conversation", [](SessionModel&) {}, kSpeakPerson, true},
        {"a group with no records", [](SessionModel&) {}, kSpeakGroup, false},
        {"another kind", [](SessionModel&) {}, ConversationKey{"x", 3}, false},
        {"members may pin: a plain member",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember);
             m.group_states[kSpeakGroup].members_may_pin = true;
             m.group_members[kSpeakGroup] = {member("me", kGroupRoleMember)};
         },
         kSpeakGroup, true},
        {"members may pin, no member list",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleUnknown);
             // The permission is enough by itself, even with an unknown role and no member list
             // loaded.
             m.group_states[kSpeakGroup].members_may_pin = true;
         },
         kSpeakGroup, true},
        {"an owner profile without a member record",
         [](SessionModel& m) { m.group_states[kSpeakGroup] = profile(kGroupRoleOwner); },
         kSpeakGroup, false},
        {"an owner profile over a plain member record",
         [](SessionModel& m) {
             m.group_states[kSpeakGroup] = profile(kGroupRoleOwner);
             m.group_members[kSpeakGroup] = {member("me", kGroupRoleMember)};
         },
         kSpeakGroup, false},
        {"an admin record",
         [](SessionModel& m) {
             // Someone else's row comes first, so the search has to go on until it reaches mine.
             m.group_members[kSpeakGroup] = {member("other", kGroupRoleOwner),
                                             member("me", kGroupRoleAdministrator)};
         },
         kSpeakGroup, true},
        {"an owner record under a member profile",
         [](SessionModel& m) {
             // The mirror of the owner profile case: my record says owner, and the lower role in
             // the profile does not take that away.
             m.group_states[kSpeakGroup] = profile(kGroupRoleMember);
             m.group_members[kSpeakGroup] = {member("me", kGroupRoleOwner)};
         },
         kSpeakGroup, true},
        {"only someone else manages",
         [](SessionModel& m) {
             // An owner in the list helps nobody else; only the row with my id counts.
             m.group_members[kSpeakGroup] = {member("other", kGroupRoleOwner),
                                             member("me", kGroupRoleMember)};
         },
         kSpeakGroup, false},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        model.own_user_id = "me";
        c.setup(model);
        EXPECT_EQ(is_group_manager(model, c.key), c.manager);
    }
}

TEST(SpeakRule, ClockBefore1970CountsAsZero) {
    using std::chrono::seconds;
    using std::chrono::system_clock;
    // Converted straight to unsigned, -5 would become a huge number, and every mute time would
    // then look long past.
    EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(-5))), 0u);
    EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(0))), 0u);
    EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(kSpeakNow))), kSpeakNow);

    // The live clock: a mute that ended a minute ago no longer blocks, one an hour ahead does.
    SessionModel model;
    // group_speak_block() reads the clock itself a little later than this line. The margins of 60
    // and 3600 seconds keep that delay from changing the result.
    const std::uint64_t now = unix_seconds(system_clock::now());
    model.group_states[kSpeakGroup] = profile(core::kGroupRoleMember, now - 60);
    EXPECT_EQ(group_speak_block(model, kSpeakGroup), std::nullopt);
    model.group_states[kSpeakGroup] = profile(core::kGroupRoleMember, now + 3600);
    EXPECT_EQ(group_speak_block(model, kSpeakGroup), kGroupMutedText);
}

}  // namespace
}  // namespace mirvok::window::test
