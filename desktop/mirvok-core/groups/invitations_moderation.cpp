#include "mirvok-core/groups/invitations_moderation.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-core/directory/directory.hpp"
#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/directory/json_requests.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/http/group_path_segment.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/url.hpp"

namespace mirvok::core {
namespace {

using payload::json_array_field;
using payload::json_member_or_null;
using payload::json_string_field;

bool text_member_equals(const JsonValue& reply, std::string_view key, std::string_view wanted) {
    const JsonValue& member = json_member_or_null(reply, key);
    return member.is_string() && member.get_ref<const std::string&>() == wanted;
}

// The profile and the signed-in user's role: the profile's, else the member list's when the
// profile names none (which may be unknown too); `blacklisted_text` when the profile marks the
// user blacklisted in the group.
expected<std::pair<GroupProfile, std::uint8_t>, std::string> own_group_role(
    ApiClient& client, const ConversationKey& key, std::string_view blacklisted_text) {
    auto profile = fetch_group_profile(client, key);
    if (!profile) {
        return unexpected(std::move(profile.error()));
    }
    if (profile->self_blacklisted) {
        return unexpected(std::string(blacklisted_text));
    }
    std::uint8_t role = profile->role;
    if (role == kGroupRoleUnknown) {
        auto members = fetch_group_members(client, key);
        if (!members) {
            return unexpected(std::move(members.error()));
        }
        role = members->my_role;
    }
    return std::pair{std::move(*profile), role};
}

}  // namespace

bool may_moderate(std::uint8_t own_role, std::uint8_t target_role) {
    return (own_role == kGroupRoleOwner && target_role != kGroupRoleOwner) ||
           (own_role == kGroupRoleAdministrator && target_role == kGroupRoleMember);
}

bool is_valid_invite_number(std::string_view invite_no) {
    return !invite_no.empty() && std::ranges::all_of(invite_no, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

bool is_acceptable_qr_address(std::string_view address) {
    const auto url = parse_url(address);
    if (!url || !url->username.empty() || !url->password.empty()) {
        return false;
    }
    if (url->scheme == "https") {
        return true;
    }
    if (url->scheme != "http" || !url->host) {
        return false;
    }
    const std::string& host = url->host->text;
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

expected<void, std::string> manage_group_member(ApiClient& client, const ConversationKey& key,
                                                std::string_view member_uid, bool blacklist_op,
                                                std::uint8_t code) {
    auto segment = group_path_segment(key);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    if (member_uid.empty() || member_uid == client.uid()) {
        return unexpected(std::string(kChooseOtherMemberText));
    }
    auto members = fetch_group_members(client, key);
    if (!members) {
        return unexpected(std::move(members.error()));
    }
    const auto target = std::ranges::find(
        members->members, member_uid,
        [](const DirectoryEntry& e) -> const std::string& { return e.key.channel_id; });
    if (target == members->members.end() || !may_moderate(members->my_role, target->role)) {
        return unexpected(std::string(kRoleCannotManageText));
    }
    JsonValue body = JsonValue::object();
    std::string sub_path;
    if (blacklist_op) {
        sub_path = (code & 1u) != 0 ? "blacklist/add" : "blacklist/remove";
        body["uids"] = JsonValue::array({std::string(member_uid)});
    } else {
        if (code > kMaxMuteKey) {
            return unexpected(std::string(kInvalidMuteKeyText));
        }
        sub_path = "forbidden_with_member";
        body["member_uid"] = member_uid;
        body["action"] = code != 0 ? 1 : 0;
        body["key"] = code;
    }
    return without_value(json_request(client, group_sub_path(*segment, sub_path), body, kJsonPost));
}

expected<GroupInviteDetails, std::string> fetch_group_invite(ApiClient& client,
                                                             const ConversationKey& key,
                                                             std::string_view invite_no) {
    auto role = own_group_role(client, key, kOnlyManagersApproveText);
    if (!role) {
        return unexpected(std::move(role.error()));
    }
    if (role->second != kGroupRoleOwner && role->second != kGroupRoleAdministrator) {
        return unexpected(std::string(kOnlyManagersApproveText));
    }
    if (!is_valid_invite_number(invite_no)) {
        return unexpected(std::string(kInvalidInviteNumberText));
    }
    // The number's characters need no encoding in a path.
    auto reply = json_get(client, "group/invites/" + std::string(invite_no));
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    if (!text_member_equals(*reply, "group_no", key.channel_id) ||
        !text_member_equals(*reply, "invite_no", invite_no)) {
        return unexpected(std::string(kInviteMismatchText));
    }
    GroupInviteDetails details;
    details.inviter_name = json_string_field(*reply, "inviter_name");
    details.remark = json_string_field(*reply, "remark");
    details.invitees = read_invited_names(json_array_field(*reply, "items"));
    details.approved = member_equals_integer(*reply, "status", 1);
    return details;
}

expected<void, std::string> accept_group_invite(ApiClient& client, const ConversationKey& key,
                                                std::string_view invite_no) {
    auto segment = group_path_segment(key);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    auto invite = fetch_group_invite(client, key, invite_no);
    if (!invite) {
        return unexpected(std::move(invite.error()));
    }
    if (invite->approved) {
        return {};
    }
    auto confirm = json_get(
        client, group_sub_path(*segment, "member/h5confirm?invite_no=" + std::string(invite_no)));
    if (!confirm) {
        return unexpected(std::move(confirm.error()));
    }
    const auto url = parse_url(json_string_field(*confirm, "url"));
    if (!url) {
        return unexpected(std::string(kInvalidApprovalReplyText));
    }
    std::optional<std::string> auth_code;
    for (auto& [name, value] : form_urldecode(url->query.value_or(""))) {
        if (name == "auth_code") {
            auth_code = std::move(value);
            break;
        }
    }
    if (!auth_code || auth_code->empty()) {
        return unexpected(std::string(kMissingAuthCodeText));
    }
    auto sure = json_request(client, "group/invite/sure?auth_code=" + form_urlencode(*auth_code),
                             JsonValue::object(), kJsonPost);
    if (sure) {
        return {};
    }
    // The confirmation may have gone through although its reply did not arrive.
    if (auto again = fetch_group_invite(client, key, invite_no); again && again->approved) {
        return {};
    }
    return unexpected(std::move(sure.error()));
}

expected<bool, std::string> invite_group_members(ApiClient& client, const ConversationKey& key,
                                                 std::span<const std::string> uids) {
    auto segment = group_path_segment(key);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    if (uids.empty()) {
        return unexpected(std::string(kChooseInviteesText));
    }
    auto role = own_group_role(client, key, kCannotInviteText);
    if (!role) {
        return unexpected(std::move(role.error()));
    }
    if (role->second == kGroupRoleUnknown) {
        return unexpected(std::string(kCannotInviteText));
    }
    for (const std::string& uid : uids) {
        if (!is_bot_id(uid)) {
            continue;
        }
        auto found = search_user(client, uid);
        if (!found) {
            return unexpected(std::move(found.error()));
        }
        if (!*found || (*found)->uid != uid) {
            return unexpected(std::string(kBotNotFoundText));
        }
    }
    if (role->first.invite_needs_approval && role->second == kGroupRoleMember) {
        JsonValue body = JsonValue::object();
        body["uids"] = json_text_array(uids);
        body["remark"] = "";
        auto reply =
            json_request(client, group_sub_path(*segment, "member/invite"), body, kJsonPost);
        if (!reply) {
            return unexpected(std::move(reply.error()));
        }
        return true;
    }
    auto added = change_group_members(client, key, uids, false);
    if (added) {
        return false;
    }
    // A lost reply: the addition counts when every invited user is now an active member.
    if (is_network_error_text(added.error())) {
        if (auto members = fetch_group_members(client, key)) {
            const bool all_in = std::ranges::all_of(uids, [&](const std::string& uid) {
                return std::ranges::any_of(members->members, [&](const DirectoryEntry& m) {
                    return m.key.channel_id == uid && !m.suspended;
                });
            });
            if (all_in) {
                return false;
            }
        }
    }
    return unexpected(std::move(added.error()));
}

expected<GroupQrCode, std::string> fetch_group_qrcode(ApiClient& client,
                                                      const ConversationKey& key) {
    auto segment = group_path_segment(key);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    auto reply = json_get(client, group_sub_path(*segment, "qrcode"));
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    std::string qrcode = json_string_field(*reply, "qrcode");
    if (!is_acceptable_qr_address(qrcode)) {
        return unexpected(std::string(kInvalidQrAddressText));
    }
    return GroupQrCode{std::move(qrcode), json_string_field(*reply, "expire")};
}

}  // namespace mirvok::core
