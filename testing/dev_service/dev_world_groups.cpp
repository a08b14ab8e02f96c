// The world's group changes: creation, name and notice, switches, membership, roles, the group's
// blacklist, member mutes and invitations.
#include <array>

#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

// The mutes the member menu offers, by key: a minute, ten minutes, an hour, a day, a week, a
// month.
constexpr std::array<std::uint64_t, 7> kMuteSeconds = {0, 60, 600, 3600, 86400, 604800, 2592000};

// Applies group changes under the rules of role and membership. A typical change takes mutex_,
// gets the group's key and a pointer to it from member_group, checks the request, then updates
// memory and the store together. The save_ helpers write whole rows by upsert, while add_member,
// remove_member and set_role keep the member list, the roles and the members table in step. These
// helpers take no lock, so they are called with mutex_ already held. Refusals built here convert
// to both the Change and the Answer results.
std::unexpected<Refusal> refused(unsigned status, const char* message) {
    return std::unexpected(Refusal{status, message});
}

// Whether a member of role `by` may moderate one of role `of`.
bool outranks(int by, int of) {
    // Equal roles never outrank each other: a manager can act on plain members but not on another
    // manager or on themselves, and nobody outranks the owner.
    return (by == kOwnerRole && of != kOwnerRole) || (by == kManagerRole && of == kMemberRole);
}

}  // namespace

// Leaves out the group's name, which lives in the conversations table and is written by
// update_group.
void DevWorld::save_group(const std::string& key, const Conversation& group) {
    store_.run(
        "INSERT INTO group_state(key, notice, forbidden, invite, status) VALUES(?, ?, ?, ?, ?) "
        "ON CONFLICT(key) DO UPDATE SET notice = excluded.notice, "
        "forbidden = excluded.forbidden, invite = excluded.invite, status = excluded.status",
        {key, group.notice, std::int64_t{group.forbidden}, std::int64_t{group.invite},
         std::int64_t{group.status}});
}

// Writes every flag at once, so callers change one field of the member's current Flags and pass
// the whole value; a freshly made one would reset the others.
void DevWorld::save_flags(const std::string& key, const std::string& uid,
                          const Conversation::Flags& flags) {
    store_.run(
        "INSERT INTO group_flags(key, uid, unsaved, blacklisted, muted_until, left_group) "
        "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(key, uid) DO UPDATE SET "
        "unsaved = excluded.unsaved, blacklisted = excluded.blacklisted, "
        "muted_until = excluded.muted_until, left_group = excluded.left_group",
        {key, uid, std::int64_t{flags.unsaved}, std::int64_t{flags.blacklisted},
         static_cast<std::int64_t>(flags.muted_until), std::int64_t{flags.left}});
}

// After the first insert only the status is updated. A change to the invited uids or the remark in
// memory would not reach an existing row. The uids go in as a JSON array, which load_social parses
// back.
void DevWorld::save_invite(const std::string& invite_no, const Invite& invite) {
    Json uids = Json::array();
    for (const std::string& uid : invite.uids) {
        uids.push_back(uid);
    }
    store_.run(
        "INSERT INTO invites(invite_no, key, inviter, remark, uids, status, auth_code) "
        "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(invite_no) DO UPDATE SET "
        "status = excluded.status",
        {invite_no, invite.key, invite.inviter, invite.remark, uids.dump(),
         std::int64_t{invite.status}, invite.auth_code});
}

// Does not look for an existing membership; change_members and confirm_invite check that first,
// since a second call would list the uid twice in memory.
void DevWorld::add_member(const std::string& key, Conversation& group, const std::string& uid) {
    // The new position is one past the highest: positions 0 to 4 give 5, and a group without rows
    // gives 0 through the -1. The literal 0 is the role and has to agree with kMemberRole below.
    store_.run(
        "INSERT INTO members(key, uid, role, position) "
        "SELECT ?, ?, 0, COALESCE(MAX(position), -1) + 1 FROM members WHERE key = ?",
        {key, uid, key});
    group.members.push_back(uid);
    group.roles[uid] = kMemberRole;
    // Someone who returns starts afresh: the mark of having left goes, along with any old mute or
    // blacklisting. A first-time member has no entry and gets no row.
    if (const auto it = group.flags.find(uid); it != group.flags.end()) {
        it->second = Conversation::Flags{};
        save_flags(key, uid, it->second);
    }
}

void DevWorld::remove_member(const std::string& key, Conversation& group, const std::string& uid) {
    store_.run("DELETE FROM members WHERE key = ? AND uid = ?", {key, uid});
    std::erase(group.members, uid);
    group.roles.erase(uid);
    // The entry outlives the membership on purpose of its last field: left is set, and the other
    // flags are cleared.
    Conversation::Flags& flags = group.flags[uid];
    flags = Conversation::Flags{false, false, 0, true};
    save_flags(key, uid, flags);
}

// Changes one member only and checks nothing. Keeping a single owner is up to the caller, as
// transfer_group does with two calls.
void DevWorld::set_role(const std::string& key, Conversation& group, const std::string& uid,
                        int role) {
    store_.run("UPDATE members SET role = ? WHERE key = ? AND uid = ?",
               {std::int64_t{role}, key, uid});
    group.roles[uid] = role;
}

// The common gate for changes: the group must exist, uid must be in it, it must not be disbanded
// (status 2), and uid's role must reach `least`. The pointer returned leads into conversations_,
// so it is for use only while the caller still holds mutex_.
Answer<std::pair<std::string, DevWorld::Conversation*>> DevWorld::member_group(
    const std::string& uid, const std::string& group_no, int least) {
    const std::string key = "g:" + group_no;
    const auto it = conversations_.find(key);
    if (it == conversations_.end() || it->second.type != kGroupChannel) {
        return refused(404, "群不存在");
    }
    Conversation& group = it->second;
    if (!has(group.members, uid)) {
        return refused(403, "你不在该群中");
    }
    if (group.status == 2) {
        return refused(400, "群已解散");
    }
    // Relies on each listed member having a role, which add_member and remove_member maintain by
    // changing both together.
    const int role = group.roles.at(uid);
    // With kManagerRole the owner and managers pass; with kMemberRole neither test applies and
    // membership is enough.
    if ((least == kOwnerRole && role != kOwnerRole) ||
        (least == kManagerRole && role == kMemberRole)) {
        return refused(403, least == kOwnerRole ? "仅群主可以操作" : "仅群主或管理员可以操作");
    }
    return std::pair{key, &group};
}

bool DevWorld::may_write(const Conversation& group, const std::string& uid) {
    const auto flags = group.flags.find(uid);
    const Conversation::Flags own =
        flags == group.flags.end() ? Conversation::Flags{} : flags->second;
    // A mute ends at its very second: muted until 1000, a member may write at 1000, and 0 means no
    // mute. The group-wide mute spares owner and managers, but a personal mute or blacklisting
    // holds for any role. The role is looked up only when the group is muted, and then uid must be
    // a member.
    return group.status != 2 && !own.blacklisted && own.muted_until <= now_seconds() &&
           (!group.forbidden || group.roles.at(uid) != kMemberRole);
}

Answer<Json> DevWorld::create_group(const std::string& uid, const std::string& name,
                                    const std::vector<std::string>& members) {
    const std::lock_guard lock(mutex_);
    if (name.find_first_not_of(" \t\r\n") == std::string::npos || members.empty()) {
        return refused(400, "填写群名并选择至少一个联系人");
    }
    std::vector<std::pair<std::string, int>> listed{{uid, kOwnerRole}};
    for (const std::string& member : members) {
        if (!has(accounts_, member, &DevAccount::uid)) {
            return refused(400, "成员不存在");
        }
        // The list starts with the creator, so naming the creator again neither adds a second
        // entry nor lowers the role. Creator u-lin with members u-chen, u-chen and u-lin gives two
        // entries.
        if (!has(listed, member, &std::pair<std::string, int>::first)) {
            listed.emplace_back(member, kMemberRole);
        }
    }
    // The group number already begins with "g-", so a key looks like "g:g-" plus the random
    // digits; member_group rebuilds it by adding "g:".
    const std::string group_no = "g-" + random_hex(6);
    const std::string key = "g:" + group_no;
    const StoreTransaction transaction(store_);
    save_group(key, add_conversation(key, kGroupChannel, group_no, name, listed));
    return Json{{"group_no", group_no}, {"name", name}};
}

Change DevWorld::update_group(const std::string& uid, const std::string& group_no,
                              const std::optional<std::string>& name,
                              const std::optional<std::string>& notice) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no, kManagerRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto& [key, group] = *found;
    // An absent name or notice stays as it is. The name is checked before anything is written, so
    // a blank one refuses the whole request, notice included. An empty notice is accepted.
    if (name) {
        if (name->find_first_not_of(" \t\r\n") == std::string::npos) {
            return refused(400, "群名不能为空");
        }
        group->name = *name;
        store_.run("UPDATE conversations SET name = ? WHERE key = ?", {*name, key});
    }
    if (notice) {
        group->notice = *notice;
        save_group(key, *group);
    }
    return {};
}

Change DevWorld::group_setting(const std::string& uid, const std::string& group_no,
                               const Json& body) {
    const std::lock_guard lock(mutex_);
    const bool invite = body.contains("invite");
    // One call may carry both settings. If "invite" is present the whole call needs a manager,
    // even for the "save" part, which alone is open to any member.
    auto found = member_group(uid, group_no, invite ? kManagerRole : kMemberRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto& [key, group] = *found;
    // Only the integer 1 switches on; true, "1" or 2 count as off. Indexing a const Json needs the
    // key to exist, so call this only after contains.
    const auto on = [&](const char* name) {
        const Json& value = body[name];
        return value.is_number_integer() && value.get<std::int64_t>() == 1;
    };
    if (body.contains("save")) {
        Conversation::Flags& flags = group->flags[uid];
        // Stored inverted, so that a member with default flags counts as having the group saved.
        flags.unsaved = !on("save");
        save_flags(key, uid, flags);
    }
    if (invite) {
        group->invite = on("invite");
        save_group(key, *group);
    }
    return {};
}

Change DevWorld::mute_group(const std::string& uid, const std::string& group_no, bool on) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no, kManagerRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    found->second->forbidden = on;
    save_group(found->first, *found->second);
    return {};
}

Change DevWorld::leave_group(const std::string& uid, const std::string& group_no) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no);
    if (!found) {
        return std::unexpected(found.error());
    }
    // The owner has to hand over first, otherwise the group would be left with nobody who passes
    // the owner checks.
    if (found->second->roles.at(uid) == kOwnerRole) {
        return refused(400, "群主需先转让群主身份");
    }
    const StoreTransaction transaction(store_);
    remove_member(found->first, *found->second, uid);
    return {};
}

Change DevWorld::disband_group(const std::string& uid, const std::string& group_no) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no, kOwnerRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    // Members, roles and messages stay in place. The status alone makes member_group and may_write
    // refuse from now on, so a second disband is refused too.
    found->second->status = 2;
    save_group(found->first, *found->second);
    return {};
}

Change DevWorld::change_members(const std::string& uid, const std::string& group_no,
                                const std::vector<std::string>& members, bool remove) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no, remove ? kManagerRole : kMemberRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto& [key, group] = *found;
    const int role = group->roles.at(uid);
    // With the invite switch on, plain members cannot add people directly; owner and managers
    // still can.
    if (!remove && group->invite && role == kMemberRole) {
        return refused(403, "邀请需要群主或管理员审批");
    }
    // Checks the whole list before the first change, so one bad entry leaves the group untouched.
    // Someone who is not in the group passes the rank check and is skipped later. Removing oneself
    // is refused here, as nobody outranks themselves; leave_group is the way out.
    for (const std::string& member : members) {
        if (!has(accounts_, member, &DevAccount::uid)) {
            return refused(400, "成员不存在");
        }
        if (remove && has(group->members, member) && !outranks(role, group->roles.at(member))) {
            return refused(403, "当前角色无权移除该成员");
        }
    }
    const StoreTransaction transaction(store_);
    for (const std::string& member : members) {
        // Membership is tested again for each entry, so a uid listed twice is added or removed
        // once.
        if (remove && has(group->members, member)) {
            remove_member(key, *group, member);
        } else if (!remove && !has(group->members, member)) {
            add_member(key, *group, member);
        }
    }
    return {};
}

Change DevWorld::change_managers(const std::string& uid, const std::string& group_no,
                                 const std::vector<std::string>& members, bool appoint) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no, kOwnerRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto& [key, group] = *found;
    for (const std::string& member : members) {
        // Only the owner gets this far, so excluding uid also protects the owner role from being
        // overwritten below.
        if (!has(group->members, member) || member == uid) {
            return refused(400, "请选择其他群成员");
        }
    }
    const StoreTransaction transaction(store_);
    for (const std::string& member : members) {
        set_role(key, *group, member, appoint ? kManagerRole : kMemberRole);
    }
    return {};
}

Change DevWorld::transfer_group(const std::string& uid, const std::string& group_no,
                                const std::string& to_uid) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no, kOwnerRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto& [key, group] = *found;
    if (!has(group->members, to_uid) || to_uid == uid) {
        return refused(400, "请选择其他群成员");
    }
    const StoreTransaction transaction(store_);
    // Both roles change in one transaction, and the former owner becomes a plain member, not a
    // manager.
    set_role(key, *group, to_uid, kOwnerRole);
    set_role(key, *group, uid, kMemberRole);
    return {};
}

Change DevWorld::change_group_blacklist(const std::string& uid, const std::string& group_no,
                                        const std::vector<std::string>& members, bool add) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no, kManagerRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto& [key, group] = *found;
    // Ranks are checked for the full list first, so a refusal applies none of it. The same rule
    // holds for lifting a blacklisting as for setting one.
    for (const std::string& member : members) {
        if (!has(group->members, member) ||
            !outranks(group->roles.at(uid), group->roles.at(member))) {
            return refused(403, "当前角色无权管理该成员");
        }
    }
    const StoreTransaction transaction(store_);
    for (const std::string& member : members) {
        Conversation::Flags& flags = group->flags[member];
        flags.blacklisted = add;
        save_flags(key, member, flags);
    }
    return {};
}

Answer<Json> DevWorld::group_blacklist(const std::string& uid, const std::string& group_no) const {
    const std::lock_guard lock(mutex_);
    const Conversation* group = find(uid, group_no, kGroupChannel);
    if (group == nullptr) {
        return refused(404, "群不存在");
    }
    Json members = Json::array();
    for (const std::string& member : group->members) {
        const auto flags = group->flags.find(member);
        // Goes through current members only and uses find, so members without flags are passed
        // over and no entry is created.
        if (flags != group->flags.end() && flags->second.blacklisted) {
            members.push_back(Json{{"uid", member},
                                   {"name", name_of(member)},
                                   {"role", group->roles.at(member)},
                                   {"status", 2}});
        }
    }
    return Json{{"members", std::move(members)}, {"next", 0}};
}

Change DevWorld::mute_member(const std::string& uid, const std::string& group_no,
                             const std::string& member, std::uint64_t key_code) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no, kManagerRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    auto& [key, group] = *found;
    if (!has(group->members, member) || !outranks(group->roles.at(uid), group->roles.at(member))) {
        return refused(403, "当前角色无权管理该成员");
    }
    // Has to come before the table is indexed below; the valid keys are 0 to 6.
    if (key_code >= kMuteSeconds.size()) {
        return refused(400, "禁言时长无效");
    }
    Conversation::Flags& flags = group->flags[member];
    // Counts from now and replaces any earlier mute instead of adding to it. Key 2 at 1765000000
    // gives 1765000600, and key 0 lifts the mute.
    flags.muted_until = key_code == 0 ? 0 : now_seconds() + kMuteSeconds[key_code];
    save_flags(key, member, flags);
    return {};
}

Answer<Json> DevWorld::invitation(const std::string& uid, const std::string& invite_no) const {
    const std::lock_guard lock(mutex_);
    const auto it = invites_.find(invite_no);
    const Conversation* group =
        it == invites_.end() ? nullptr : find(uid, it->second.key.substr(2), kGroupChannel);
    if (group == nullptr) {
        return refused(404, "邀请不存在");
    }
    if (group->roles.at(uid) == kMemberRole) {
        return refused(403, "仅群主或管理员可以审批");
    }
    Json items = Json::array();
    for (const std::string& invited : it->second.uids) {
        items.push_back(Json{{"uid", invited}, {"name", name_of(invited)}});
    }
    return Json{{"group_no", group->group_no},   {"invite_no", invite_no},
                {"inviter", it->second.inviter}, {"inviter_name", name_of(it->second.inviter)},
                {"remark", it->second.remark},   {"items", std::move(items)},
                {"status", it->second.status}};
}

Answer<std::string> DevWorld::invite_auth_code(const std::string& uid, const std::string& group_no,
                                               const std::string& invite_no) const {
    const std::lock_guard lock(mutex_);
    const auto it = invites_.find(invite_no);
    const Conversation* group = find(uid, group_no, kGroupChannel);
    // The key comparison ties the invitation to the named group; without it, a manager of one
    // group could fetch the code of another group's invitation.
    if (group == nullptr || it == invites_.end() || it->second.key != "g:" + group_no) {
        return refused(404, "邀请不存在");
    }
    if (group->roles.at(uid) == kMemberRole) {
        return refused(403, "仅群主或管理员可以审批");
    }
    return it->second.auth_code;
}

Change DevWorld::confirm_invite(const std::string& uid, const std::string& auth_code) {
    const std::lock_guard lock(mutex_);
    // Invitations are keyed by number, so the code is found by a scan. An empty code matches
    // nothing, even an invitation stored without one.
    const auto it = std::ranges::find_if(invites_, [&](const auto& entry) {
        return !auth_code.empty() && entry.second.auth_code == auth_code;
    });
    if (it == invites_.end()) {
        return refused(400, "审批授权码无效");
    }
    Invite& invite = it->second;
    // The code alone does not suffice: uid must also be owner or manager of the invitation's
    // group.
    auto found = member_group(uid, invite.key.substr(2), kManagerRole);
    if (!found) {
        return std::unexpected(found.error());
    }
    // Confirming twice succeeds without adding anybody again, but only after the role check above.
    if (invite.status == 1) {
        return {};
    }
    const StoreTransaction transaction(store_);
    for (const std::string& member : invite.uids) {
        // Someone invited may have joined by another way in the meantime.
        if (!has(found->second->members, member)) {
            add_member(found->first, *found->second, member);
        }
    }
    invite.status = 1;
    save_invite(it->first, invite);
    return {};
}

// Takes mutex_ itself, unlike the save_ helpers, and lists only invitations with status 0, which
// confirm_invite changes to 1.
std::vector<std::string> DevWorld::waiting_invites(const std::string& group_no) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> numbers;
    for (const auto& [invite_no, invite] : invites_) {
        if (invite.key == "g:" + group_no && invite.status == 0) {
            numbers.push_back(invite_no);
        }
    }
    return numbers;
}

}  // namespace mirvok::dev
