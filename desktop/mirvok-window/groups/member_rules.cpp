/*
 * Weighs my role against a member's: the menu snapshot joins my role from the session with one
 * directory record, while a role change is checked against a whole member list.
 */
#include "mirvok-window/groups/member_rules.hpp"

#include <algorithm>

#include "mirvok-window/groups/group_roles.hpp"

namespace mirvok::window {

// An unknown role of mine (255) matches neither side. A member whose role is unknown can be
// managed by the owner but not by an administrator, who needs exactly the plain member role.
bool role_may_manage(std::uint8_t my_role, std::uint8_t member_role) {
    return (my_role == core::kGroupRoleOwner && member_role != core::kGroupRoleOwner) ||
           (my_role == core::kGroupRoleAdministrator && member_role == core::kGroupRoleMember);
}

bool member_role_change_allowed(std::span<const core::DirectoryEntry> members, std::string_view uid,
                                std::uint8_t change) {
    const auto fits = [change](std::uint8_t role) {
        switch (change) {
            case kTransferOwnership:
                return role != core::kGroupRoleOwner;
            case kMakeAdmin:
                return role == core::kGroupRoleMember;
            case kRevokeAdmin:
                return role == core::kGroupRoleAdministrator;
            default:
                return false;
        }
    };
    // Entries sharing the uid are tried in turn, so a blacklisted one does not hide a later one
    // that fits; an empty list allows nothing.
    return std::ranges::any_of(members, [&](const core::DirectoryEntry& m) {
        return m.key.channel_id == uid && !m.suspended && fits(m.role);
    });
}

MemberRoleAction member_role_action(const session::SessionModel& session,
                                    const ConversationKey& group,
                                    const core::DirectoryEntry& member, std::uint64_t now) {
    const std::uint8_t mine = my_group_role(session, group);
    const bool admin = member.role == core::kGroupRoleAdministrator;
    MemberRoleAction action;
    action.group = group;
    action.member = member.key.channel_id;
    action.name = member.name;
    action.blacklisted = member.suspended;
    action.may_manage =
        member.key.channel_id != session.own_user_id && role_may_manage(mine, member.role);
    action.i_am_owner = mine == core::kGroupRoleOwner;
    // An owner's record also gets 1 (make admin), but `offers_role_change` stays false for it
    // because `role_may_manage` refuses an owner.
    action.role_action = admin ? kRevokeAdmin : kMakeAdmin;
    action.role_action_label = admin ? kRevokeAdminText : kMakeAdminText;
    action.muted = member.mute_until > now;
    return action;
}

}  // namespace mirvok::window
