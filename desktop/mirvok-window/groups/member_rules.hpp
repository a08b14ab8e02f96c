// Who may act on whom in a group, from the member list and roles alone (roles: 0 member, 1 owner,
// 2 admin, 255 unknown). Pure; UI thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "mirvok-core/records/directory.hpp"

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

}  // namespace mirvok::window
