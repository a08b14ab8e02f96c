// What the member menu may offer on one member row, from session models built for each case:
// my own row, an admin's reach, an owner's, the role change for an admin and a plain member, the
// role change offered to the owner only, and a mute that ends exactly now.
#include <gtest/gtest.h>

#include <string>

#include "mirvok-window/groups/member_rules.hpp"

namespace mirvok::window::test {
namespace {

constexpr std::uint64_t kRoleNow = 1'700'000'000;
const ConversationKey kRoleGroup{"g1", kGroupConversation};

core::DirectoryEntry role_member(const std::string& uid, std::uint8_t role,
                                 std::uint64_t mute_until = 0) {
    core::DirectoryEntry entry;
    entry.key = ConversationKey{uid, kPersonConversation};
    entry.name = "名" + uid;
    entry.role = role;
    entry.mute_until = mute_until;
    return entry;
}

TEST(MemberRoleAction, WhatEachRoleMayDoToWhom) {
    using core::kGroupRoleAdministrator;
    using core::kGroupRoleMember;
    using core::kGroupRoleOwner;
    struct Case {
        const char* name;
        std::uint8_t my_role;
        core::DirectoryEntry member;
        bool may_manage;
        bool offers_role_change;
        std::uint8_t role_action;
        std::string_view label;
        bool muted;
    };
    const Case cases[] = {
        {"my own row as owner", kGroupRoleOwner, role_member("me", kGroupRoleOwner), false, false,
         kMakeAdmin, kMakeAdminText, false},
        {"my own row as admin", kGroupRoleAdministrator, role_member("me", kGroupRoleAdministrator),
         false, false, kRevokeAdmin, kRevokeAdminText, false},
        {"owner on an admin", kGroupRoleOwner, role_member("a", kGroupRoleAdministrator), true,
         true, kRevokeAdmin, kRevokeAdminText, false},
        {"owner on a plain member", kGroupRoleOwner, role_member("p", kGroupRoleMember), true, true,
         kMakeAdmin, kMakeAdminText, false},
        // An admin manages a plain member but is offered no role change: only an owner's
        // confirmation would be posted.
        {"admin on a plain member", kGroupRoleAdministrator, role_member("p", kGroupRoleMember),
         true, false, kMakeAdmin, kMakeAdminText, false},
        {"admin on another admin", kGroupRoleAdministrator,
         role_member("a", kGroupRoleAdministrator), false, false, kRevokeAdmin, kRevokeAdminText,
         false},
        {"admin on the owner", kGroupRoleAdministrator, role_member("o", kGroupRoleOwner), false,
         false, kMakeAdmin, kMakeAdminText, false},
        {"plain member on a plain member", kGroupRoleMember, role_member("p", kGroupRoleMember),
         false, false, kMakeAdmin, kMakeAdminText, false},
        {"a mute ending now", kGroupRoleOwner, role_member("p", kGroupRoleMember, kRoleNow), true,
         true, kMakeAdmin, kMakeAdminText, false},
        {"a mute a second from now", kGroupRoleOwner,
         role_member("p", kGroupRoleMember, kRoleNow + 1), true, true, kMakeAdmin, kMakeAdminText,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session::SessionModel session;
        session.own_user_id = "me";
        session.group_members[kRoleGroup] = {role_member("me", c.my_role), c.member};
        const MemberRoleAction action = member_role_action(session, kRoleGroup, c.member, kRoleNow);
        EXPECT_EQ(action.group, kRoleGroup);
        EXPECT_EQ(action.member, c.member.key.channel_id);
        EXPECT_EQ(action.name, c.member.name);
        EXPECT_EQ(action.may_manage, c.may_manage);
        EXPECT_EQ(action.i_am_owner, c.my_role == kGroupRoleOwner);
        EXPECT_EQ(action.offers_role_change(), c.offers_role_change);
        EXPECT_EQ(action.role_action, c.role_action);
        EXPECT_EQ(action.role_action_label, c.label);
        EXPECT_EQ(action.muted, c.muted);
    }
}

}  // namespace
}  // namespace mirvok::window::test
