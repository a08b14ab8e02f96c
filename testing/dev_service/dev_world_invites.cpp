// The invitations of groups: an invitation is kept under its number and the inviter's type-1009
// notice carrying that number goes into the group, where its managers review it; and the
// approval group of the seeded world, 徒步俱乐部, whose one message is such a notice.
#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

constexpr const char* kHikingKey = "g:g-hiking";
// Five days before the seeded history: the group lists after every other conversation.
constexpr std::uint32_t kHikingInvitedAt = 1'765'000'000 - 5 * 86'400;

}  // namespace

DevWorld::InviteNotice DevWorld::record_invite(const std::string& key, Conversation& group,
                                               const std::string& uid,
                                               std::vector<std::string> invited,
                                               const std::string& remark, std::uint32_t timestamp) {
    const std::string invite_no = "inv-" + random_hex(6);
    std::string names;
    for (const std::string& each : invited) {
        names += (names.empty() ? "" : "、") + name_of(each);
    }
    Invite invite{key, uid, remark, std::move(invited), 0, random_hex(12)};
    save_invite(invite_no, invite);
    invites_[invite_no] = std::move(invite);
    const Json notice{{"type", 1009},
                      {"content", name_of(uid) + "邀请" + names + "加入群聊，等待群主或管理员审批"},
                      {"invite_no", invite_no}};
    const Message& message = append(key, group, uid, notice, timestamp, random_hex(16));
    return InviteNotice{invite_no, deliveries_of(group, group.group_no, message, notice.dump())};
}

Answer<DevWorld::InviteNotice> DevWorld::invite_members(const std::string& uid,
                                                        const std::string& group_no,
                                                        const std::vector<std::string>& members,
                                                        const std::string& remark) {
    const std::lock_guard lock(mutex_);
    auto found = member_group(uid, group_no);
    if (!found) {
        return std::unexpected(found.error());
    }
    std::vector<std::string> invited;
    for (const std::string& member : members) {
        if (!has(accounts_, member, &DevAccount::uid)) {
            return std::unexpected(Refusal{400, "成员不存在"});
        }
        if (!has(found->second->members, member)) {
            invited.push_back(member);
        }
    }
    if (invited.empty()) {
        return std::unexpected(Refusal{400, "被邀请的用户已在群中"});
    }
    return record_invite(found->first, *found->second, uid, std::move(invited), remark,
                         now_seconds());
}

void DevWorld::seed_invites() {
    Conversation& group = add_conversation(
        kHikingKey, kGroupChannel, "g-hiking", "徒步俱乐部",
        {{"u-zhao", kOwnerRole}, {"u-lin", kManagerRole}, {"u-wang", kMemberRole}});
    group.invite = true;
    save_group(kHikingKey, group);
    record_invite(kHikingKey, group, "u-wang", {"u-chen"}, "周六一起去香山", kHikingInvitedAt);
    // Seen days ago: 林晓's unread count stays the one the tray's test expects.
    set_read(kHikingKey, group, "u-lin", group.messages.back().seq);
}

}  // namespace mirvok::dev
