// Who may act on whom in a group, from the member list and roles alone (roles: 0 member, 1 owner,
// 2 admin, 255 unknown). Pure; UI thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mirvok-core/records/directory.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::window {

// Role changes: 0 transfer ownership, 1 make admin, 2 revoke admin.
inline constexpr std::uint8_t kTransferOwnership = 0;
inline constexpr std::uint8_t kMakeAdmin = 1;
inline constexpr std::uint8_t kRevokeAdmin = 2;

// An owner acts on everyone but the owner, an admin on plain members; nobody else on anyone.
bool role_may_manage(std::uint8_t my_role, std::uint8_t member_role);

// The first member `uid` of `members` who is not blacklisted and whose role fits `change`: 0 any
// but the owner, 1 a plain member, 2 an admin, anything else nobody.
bool member_role_change_allowed(std::span<const core::DirectoryEntry> members, std::string_view uid,
                                std::uint8_t change);

inline constexpr std::string_view kMakeAdminText = "设为管理员";
inline constexpr std::string_view kRevokeAdminText = "撤销管理员";

// What I may do to one member of a group, as the member's context menu offers it: `may_manage`
// by my role (never on my own row); the role change the member's role calls for (2 revoke for an
// admin, else 1 make admin) and its label; muted while the member's mute time is after `now`.
// The role change is offered to the owner only, as only an owner's confirmation is posted.
struct MemberRoleAction {
    ConversationKey group;
    std::string member;
    std::string name;
    bool blacklisted = false;
    bool may_manage = false;
    bool i_am_owner = false;
    std::uint8_t role_action = kMakeAdmin;
    std::string_view role_action_label = kMakeAdminText;
    bool muted = false;
    bool offers_role_change() const { return may_manage && i_am_owner; }
};

MemberRoleAction member_role_action(const session::SessionModel& session,
                                    const ConversationKey& group,
                                    const core::DirectoryEntry& member, std::uint64_t now);

}  // namespace mirvok::window
