// The group requests that depend on the signed-in user's role: blacklisting and muting a member,
// inviting contacts (directly, or as a request an owner or administrator approves), reading and
// approving an invitation, and the group's QR code.
//
// The role is read again from the service on every call and checked before any request that
// changes something; the check and the change are not atomic at the service. Two outcomes are
// confirmed by reading the state back instead of being reported as failures: an approval whose
// confirmation failed but that now reads approved, and a direct addition that failed on the
// network although every invited user is now an active member. Nothing is retried.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/directory.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kChooseOtherMemberText = "请选择其他群成员";
inline constexpr std::string_view kRoleCannotManageText = "当前角色无权管理该成员";
inline constexpr std::string_view kInvalidMuteKeyText = "禁言时长无效";
inline constexpr std::string_view kOnlyManagersApproveText = "仅群主或管理员可以审批";
inline constexpr std::string_view kInvalidInviteNumberText = "邀请编号无效";
inline constexpr std::string_view kChooseInviteesText = "请选择要邀请的联系人";
inline constexpr std::string_view kCannotInviteText = "当前身份不能邀请群成员";
inline constexpr std::string_view kBotNotFoundText = "未找到此机器人，请检查 Bot UID";
inline constexpr std::string_view kInviteMismatchText = "邀请与当前群聊不匹配";
inline constexpr std::string_view kInvalidApprovalReplyText = "审批授权响应无效";
inline constexpr std::string_view kMissingAuthCodeText = "审批授权码缺失";
inline constexpr std::string_view kInvalidQrAddressText = "群二维码地址无效";

// Mute keys 1 to 6: 1 minute, 10 minutes, 1 hour, 1 day, 1 week, 1 month; 0 lifts the mute.
inline constexpr std::uint8_t kMaxMuteKey = 6;

struct GroupQrCode {
    std::string qrcode;  // as the service sent it
    std::string expire;  // shown, not interpreted
    bool operator==(const GroupQrCode&) const = default;
};

// An owner over anybody but an owner, an administrator over plain members.
bool may_moderate(std::uint8_t own_role, std::uint8_t target_role);

// Non-empty ASCII letters, digits and "-".
bool is_valid_invite_number(std::string_view invite_no);

// An absolute https address, or http to localhost, 127.0.0.1 or [::1], without credentials.
bool is_acceptable_qr_address(std::string_view address);

// With `blacklist_op`, the lowest bit of `code` adds (1) or removes (0); without it `code` is the
// mute key.
expected<void, std::string> manage_group_member(ApiClient& client, const ConversationKey& key,
                                                std::string_view member_uid, bool blacklist_op,
                                                std::uint8_t code);

// For an owner or administrator only; the reply must name this group and number.
expected<GroupInviteDetails, std::string> fetch_group_invite(ApiClient& client,
                                                             const ConversationKey& key,
                                                             std::string_view invite_no);
expected<void, std::string> accept_group_invite(ApiClient& client, const ConversationKey& key,
                                                std::string_view invite_no);

// True when an approval request was submitted, false when the users were added.
expected<bool, std::string> invite_group_members(ApiClient& client, const ConversationKey& key,
                                                 std::span<const std::string> uids);

expected<GroupQrCode, std::string> fetch_group_qrcode(ApiClient& client,
                                                      const ConversationKey& key);

}  // namespace mirvok::core
