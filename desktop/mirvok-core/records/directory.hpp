// The records of the contacts directory and of groups: entries, friend requests, presence, a
// group's settings and invitations, and the group roles.
// Fields keep the order of the service's records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvok/chat_message.hpp"

namespace mirvok::core {

inline constexpr std::uint8_t kGroupRoleMember = 0;
inline constexpr std::uint8_t kGroupRoleOwner = 1;
inline constexpr std::uint8_t kGroupRoleAdministrator = 2;
inline constexpr std::uint8_t kGroupRoleUnknown = 255;

// One friend, saved group, blocked user or group member.
struct DirectoryEntry {
    ConversationKey key;
    std::string name;  // the remark, else the name, else the id
    std::optional<std::string> remark;
    std::uint64_t mute_until = 0;
    bool suspended = false;
    bool is_robot = false;
    std::uint8_t role = kGroupRoleMember;
    bool operator==(const DirectoryEntry&) const = default;
};

struct FriendRequest {
    std::string to_uid;
    std::string to_name;
    std::string remark;
    std::string token;         // accepts the request
    std::uint64_t status = 0;  // 1 accepted, 2 refused
    bool operator==(const FriendRequest&) const = default;
};

// A contact's presence.
struct ContactPresence {
    std::string uid;
    bool online = false;
    std::int64_t last_offline = 0;  // seconds
    bool operator==(const ContactPresence&) const = default;
};

// A group's profile without its name; `role` is the signed-in user's.
struct GroupSettings {
    std::string notice;
    std::uint64_t mute_until = 0;
    bool members_may_pin = false;
    bool saved = false;
    bool all_muted = false;
    bool invite_needs_approval = false;
    bool self_blacklisted = false;
    std::uint8_t role = kGroupRoleUnknown;
    bool disbanded = false;
    bool quit = false;
    bool operator==(const GroupSettings&) const = default;
};

struct GroupInviteDetails {
    std::string inviter_name;
    std::string remark;
    std::vector<std::string> invitees;
    bool approved = false;
    bool operator==(const GroupInviteDetails&) const = default;
};

}  // namespace mirvok::core
