// Groups on the service: creating, renaming and announcing, the settings actions (saved list,
// whole-group mute, invitation approval, leaving, disbanding), a group's name, profile and
// settings, the member list, member changes and administrator changes.
//
// Arguments are checked before anything is sent; every id placed into a path is one encoded
// segment ("", "." and ".." are refused with the operation's own text). Request and reply failures
// pass through unchanged; nothing is retried. Everything runs on the thread that owns the
// `ApiClient`.
//
// The member list is synchronised incrementally from version 0 in pages of 100 within one
// 60-second budget per call, measured on `now`; a group too large for that is listed page by page
// instead (at most 50 pages), with the group's blacklist added for an owner or administrator.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kCreateGroupInputText = "填写群名并选择至少一个联系人";
inline constexpr std::string_view kRenameGroupInputText = "请选择群聊并填写群名";
inline constexpr std::string_view kNoticeTooLongText = "群公告最多 400 个字符";
inline constexpr std::string_view kChooseGroupAndMemberText = "请选择群聊和成员";
inline constexpr std::string_view kCreatedGroupWithoutNumberText = "创建群的响应缺少群号";
inline constexpr std::string_view kGroupWithoutNameText = "群资料未返回群名";
inline constexpr std::string_view kGroupDisbandedText = "群已解散";
inline constexpr std::string_view kMemberSyncFormatText = "成员同步响应格式错误";
inline constexpr std::string_view kMemberSyncStuckText = "成员同步游标未前进";
inline constexpr std::string_view kBlacklistCursorStuckText = "群黑名单分页游标未前进";
inline constexpr std::string_view kMemberSyncTimeoutText = "成员列表同步超时，请重试";
// Part of the service's refusal to synchronise a very large group.
inline constexpr std::string_view kGroupTooLargeToSyncText = "超大群不支持同步群成员";

inline constexpr std::size_t kGroupNoticeMaxChars = 400;
inline constexpr std::size_t kMemberPageSize = 100;
inline constexpr std::uint32_t kMemberPageLimit = 50;
inline constexpr std::chrono::seconds kMemberSyncBudget{60};

// What the service says about a group and the signed-in user's place in it.
struct GroupProfile {
    std::string notice;            // empty once the group is disbanded or quit
    std::uint64_t mute_until = 0;  // the user's own mute end, as the service sends it
    bool members_may_pin = false;
    bool saved = false;
    bool all_muted = false;
    bool invite_needs_approval = false;
    bool self_blacklisted = false;
    std::uint8_t role = kGroupRoleUnknown;  // unknown without a role, once disbanded or quit
    std::optional<std::string> name;        // not blank; none once disbanded
    bool disbanded = false;
    bool quit = false;
    bool operator==(const GroupProfile&) const = default;

    // Everything but the name.
    GroupSettings settings() const;
};

GroupProfile read_group_profile(const JsonValue& reply);

struct GroupMemberList {
    std::vector<DirectoryEntry> members;  // kind 1
    std::uint8_t my_role = kGroupRoleUnknown;
    bool operator==(const GroupMemberList&) const = default;
};

// Any byte outside 1 to 4 acts as `SavedGroup`.
enum class GroupActionKind : std::uint8_t {
    SavedGroup = 0,
    MuteAll = 1,
    InviteApproval = 2,
    Leave = 3,
    Disband = 4,
};
GroupActionKind group_action_kind(std::uint8_t value);

// Any byte other than 0 and 1 revokes.
enum class ManagerChange : std::uint8_t { TransferOwnership = 0, Appoint = 1, Revoke = 2 };
ManagerChange manager_change(std::uint8_t value);

using MemberSyncClock = std::function<std::chrono::steady_clock::time_point()>;

// The name is sent as given; the group is then put into the saved list, best effort. The entry
// is the new group with the user as its owner.
expected<DirectoryEntry, std::string> create_group(ApiClient& client, std::string_view name,
                                                   std::span<const std::string> member_uids);
expected<void, std::string> rename_group(ApiClient& client, const ConversationKey& key,
                                         std::string_view name);
// At most 400 characters; empty clears the notice.
expected<void, std::string> update_group_notice(ApiClient& client, const ConversationKey& key,
                                                std::string_view notice);
// `value`'s lowest bit switches kinds 0 to 2 on or off.
expected<void, std::string> group_action(ApiClient& client, const ConversationKey& key,
                                         std::uint8_t kind, std::uint8_t value);

// The name exactly as received; "群已解散" for a disbanded group whatever its name.
expected<std::string, std::string> fetch_group_name(ApiClient& client, const ConversationKey& key);
expected<GroupProfile, std::string> fetch_group_profile(ApiClient& client,
                                                        const ConversationKey& key);
expected<GroupSettings, std::string> fetch_group_settings(ApiClient& client,
                                                          const ConversationKey& key);

// Incremental results are sorted by uid bytes; paged ones keep the service's order.
expected<GroupMemberList, std::string> fetch_group_members(
    ApiClient& client, const ConversationKey& key,
    const MemberSyncClock& now = &std::chrono::steady_clock::now);

// Adds or removes (`remove`) the members in one request.
expected<void, std::string> change_group_members(ApiClient& client, const ConversationKey& key,
                                                 std::span<const std::string> uids, bool remove);
expected<void, std::string> change_group_manager(ApiClient& client, const ConversationKey& key,
                                                 std::string_view uid, std::uint8_t change);

}  // namespace mirvok::core
