// The development service's routes of group invitations: a member's invitation (kept, and its
// notice pushed to the group's open connections), its details and approval for the group's
// managers, and the group's invitation code, an https address valid for a week.
#include <cstdio>
#include <ctime>

#include "testing/dev_service/dev_service.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

using testing::RestReply;

// 7 * 86'400 is 604,800 seconds. Both this and the clock value added to it count seconds since the
// epoch, so a code asked for on 3 March at 14:05 UTC reads 10 March 14:05.
constexpr std::time_t kCodeValidSeconds = 7 * 86'400;

// "YYYY-MM-DD HH:MM" in UTC, a week from now.
std::string code_expiry() {
    const std::time_t at = static_cast<std::time_t>(now_seconds()) + kCodeValidSeconds;
    std::tm utc{};
    gmtime_r(&at, &utc);
    // The format yields 16 characters for a four-digit year, plus the terminator, so 32 leaves
    // room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc);
    return text;
}

}  // namespace

// Gives nothing for a route it does not know, and answer_signed_in then tries the payments.
std::optional<RestReply> DevService::answer_group_invites(const std::string& uid, const Route& at,
                                                          const std::string& query,
                                                          const Json& body) {
    const auto& parts = at.parts;
    if (at.is("POST", {"groups", "*", "member", "invite"})) {
        const auto invited =
            world_.invite_members(uid, parts[1], texts(body, "uids"), text(body, "remark"));
        if (!invited) {
            return error_reply(invited.error().status, invited.error().message);
        }
        // Pushed only once the world has kept the invitation. The count goes to the log alone: a
        // group with no open connection still gets its invite_no.
        const std::size_t delivered = deliver(invited->deliveries);
        if (log_) {
            std::fprintf(stderr, "INVITE %s 2:%s delivered %zu\n", uid.c_str(), parts[1].c_str(),
                         delivered);
        }
        return json_reply(200, Json{{"invite_no", invited->invite_no}});
    }
    if (at.is("GET", {"group", "invites", "*"})) {
        const auto details = world_.invitation(uid, parts[2]);
        return details ? json_reply(200, *details)
                       : error_reply(details.error().status, details.error().message);
    }
    if (at.is("GET", {"groups", "*", "member", "h5confirm"})) {
        // A missing invite_no is passed on as empty text, which leaves the refusal and its status
        // to the world.
        const auto code =
            world_.invite_auth_code(uid, parts[1], query_text(query, "invite_no").value_or(""));
        return code ? json_reply(
                          200, Json{{"url", api_origin_ + "/h5/invite/confirm?auth_code=" + *code}})
                    : error_reply(code.error().status, code.error().message);
    }
    // Here auth_code comes from the query and not from the body, in the same form as in the
    // address that "h5confirm" hands out.
    if (at.is("POST", {"group", "invite", "sure"})) {
        return change_reply(
            world_.confirm_invite(uid, query_text(query, "auth_code").value_or("")));
    }
    if (at.is("GET", {"groups", "*", "qrcode"})) {
        // Looked up through the caller's uid, before any address is built.
        if (!world_.group(uid, parts[1])) {
            return error_reply(404, "群不存在");
        }
        return json_reply(200, Json{{"qrcode", api_origin_ + "/join/group/" + parts[1]},
                                    {"expire", code_expiry()}});
    }
    return std::nullopt;
}

}  // namespace mirvok::dev
