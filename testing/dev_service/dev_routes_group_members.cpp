// The development service's routes of a group's member changes: adding and removing members,
// appointing and revoking managers, handing over the group, its blacklist and member mutes. Each
// change the world takes is told to the group's members (before and after it, the actor's own
// connections too) on their open real-time connections as "memberUpdate", a mute with the
// member and its end.
#include <limits>
#include <set>

#include "testing/dev_service/dev_service.hpp"

namespace mirvok::dev {
namespace {

using testing::RestReply;

constexpr std::uint64_t kMuteKeyRefused = 255;  // a mute without its key

}  // namespace

std::uint64_t DevService::mute_until(const std::string& uid, const std::string& group_no,
                                     const std::string& member) const {
    const std::optional<Json> listed =
        world_.group_members(uid, group_no, 0, std::numeric_limits<std::size_t>::max());
    if (listed) {
        for (const Json& each : *listed) {
            if (each.value("uid", "") == member) {
                return each.value("forbidden_expir_time", std::uint64_t{0});
            }
        }
    }
    return 0;
}

std::optional<RestReply> DevService::answer_group_members(const std::string& uid, const Route& at,
                                                          const Json& body) {
    const auto& parts = at.parts;
    const bool members = at.is("POST", {"groups", "*", "members"}) ||
                         at.is("POST", {"groups", "*", "members_delete"});
    const bool managers =
        at.is("POST", {"groups", "*", "managers"}) || at.is("DELETE", {"groups", "*", "managers"});
    const bool transfer = at.is("POST", {"groups", "*", "transfer", "*"});
    const bool blacklist = at.is("POST", {"groups", "*", "blacklist", "add"}) ||
                           at.is("POST", {"groups", "*", "blacklist", "remove"});
    const bool mute = at.is("POST", {"groups", "*", "forbidden_with_member"});
    if (!members && !managers && !transfer && !blacklist && !mute) {
        return std::nullopt;
    }
    const std::string& group_no = parts[1];
    // Who is told: the members before the change, and after it.
    const std::vector<std::string> before = world_.others_in(uid, group_no, kGroupChannel);
    std::set<std::string> told(before.begin(), before.end());
    told.insert(uid);
    Change change;
    std::string member;
    if (members) {
        const std::vector<std::string> uids = texts(body, "members");
        told.insert(uids.begin(), uids.end());
        change = world_.change_members(uid, group_no, uids, parts[2] == "members_delete");
    } else if (managers) {
        change = world_.change_managers(uid, group_no, texts(body, nullptr), at.method == "POST");
    } else if (transfer) {
        member = parts[3];
        change = world_.transfer_group(uid, group_no, member);
    } else if (blacklist) {
        change =
            world_.change_group_blacklist(uid, group_no, texts(body, "uids"), parts[3] == "add");
    } else {
        member = text(body, "member_uid");
        change = world_.mute_member(
            uid, group_no, member,
            number(body, "action") == 0 ? 0 : number(body, "key", kMuteKeyRefused));
    }
    if (change) {
        const auto after = world_.others_in(uid, group_no, kGroupChannel);
        told.insert(after.begin(), after.end());
        Json param{{"group_no", group_no}};
        if (mute) {
            param["uid"] = member;
            param["forbidden_expir_time"] = mute_until(uid, group_no, member);
        }
        push_command(uid, group_no, kGroupChannel, told,
                     Json{{"cmd", "memberUpdate"}, {"param", param}, {"type", 99}});
    }
    return change_reply(change);
}

}  // namespace mirvok::dev
