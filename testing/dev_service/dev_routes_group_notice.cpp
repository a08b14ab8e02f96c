// The development service's group notice route: a manager's PUT of "groups/{no}" with a notice
// (and no name) changes the group's notice in the world, is logged as "NOTICE <uid> <group>
// <characters>" and tells the group's other members on their open connections that the group
// changed ("channelUpdate"), as the service does.
#include <cstdio>

#include "mirvok/utf8.hpp"
#include "testing/dev_service/dev_service.hpp"

namespace mirvok::dev {

std::optional<testing::RestReply> DevService::answer_group_notice(const std::string& uid,
                                                                  const Route& at,
                                                                  const Json& body) {
    if (!at.is("PUT", {"groups", "*"}) || !body.contains("notice") || body.contains("name")) {
        return std::nullopt;
    }
    const std::string& group_no = at.parts[1];
    const std::string notice = text(body, "notice");
    const Change changed = world_.update_group(uid, group_no, std::nullopt, notice);
    if (!changed) {
        return change_reply(changed);
    }
    if (log_) {
        std::fprintf(stderr, "NOTICE %s %s %zu\n", uid.c_str(), group_no.c_str(),
                     utf8::count(notice));
    }
    push_change(uid, group_no, kGroupChannel, 0, "channelUpdate");
    return change_reply(changed);
}

}  // namespace mirvok::dev
