#include "mirvok-window/groups/group_roles.hpp"

#include <algorithm>
#include <string_view>

namespace mirvok::window {

namespace {

// Ids of one service share their head ("u-…"): the last byte tells most of them apart before
// the whole text is compared.
bool same_id(std::string_view a, std::string_view b) {
    // The empty test must stand before `back()`, which is undefined on an empty view; two empty
    // ids count as equal.
    return a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b;
}

}  // namespace

const core::DirectoryEntry* my_member_record(const session::SessionModel& session,
                                             const ConversationKey& group) {
    const auto members = session.group_members.find(group);
    if (members == session.group_members.end()) {
        return nullptr;
    }
    // Compared in place: a projection that returned the id by value would copy every one.
    const std::string_view me = session.own_user_id;
    const auto mine = std::ranges::find_if(members->second, [me](const core::DirectoryEntry& m) {
        return same_id(m.key.channel_id, me);
    });
    return mine == members->second.end() ? nullptr : &*mine;
}

const core::GroupSettings* group_profile(const session::SessionModel& session,
                                         const ConversationKey& group) {
    const auto found = session.group_states.find(group);
    return found == session.group_states.end() ? nullptr : &found->second;
}

std::uint8_t my_group_role(const session::SessionModel& session, const ConversationKey& group) {
    const core::GroupSettings* profile = group_profile(session, group);
    // Tested before the member list, so a record of mine with a manager's role does not win over
    // the profile's blacklist mark.
    if (profile != nullptr && profile->self_blacklisted) {
        return core::kGroupRoleUnknown;
    }
    if (const core::DirectoryEntry* mine = my_member_record(session, group)) {
        return mine->suspended ? core::kGroupRoleUnknown : mine->role;
    }
    return profile != nullptr ? profile->role : core::kGroupRoleUnknown;
}

bool is_group_manager(const session::SessionModel& session, const ConversationKey& conversation) {
    if (conversation.kind == kPersonConversation) {
        return true;
    }
    if (conversation.kind != kGroupConversation) {
        return false;
    }
    // This answer needs no record of mine, so it also holds before the member list has arrived.
    if (const core::GroupSettings* profile = group_profile(session, conversation);
        profile != nullptr && profile->members_may_pin) {
        return true;
    }
    const core::DirectoryEntry* mine = my_member_record(session, conversation);
    return mine != nullptr && mine->role != core::kGroupRoleMember;
}

}  // namespace mirvok::window
