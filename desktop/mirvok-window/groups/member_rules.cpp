#include "mirvok-window/groups/member_rules.hpp"

#include <algorithm>

namespace mirvok::window {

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
    return std::ranges::any_of(members, [&](const core::DirectoryEntry& m) {
        return m.key.channel_id == uid && !m.suspended && fits(m.role);
    });
}

}  // namespace mirvok::window
