// The main dispatch loop's handlers for groups (requests 49 to 56, 64 to 67 and 75): members,
// name, profile, the settings actions, member administration, the QR code, invitations,
// creating, renaming, the notice, and adding or removing members.
//
// Without a signed-in client every case fails with "请先登录" on its usual road; the group views'
// loads and member changes carry every failure inside their own events. A change is followed by
// a fresh read; when only the read fails, the text says the change went through.
//
// A group's end (leaving, disbanding, or a profile that reads disbanded) runs in one fixed order:
// the group's queued read reports are dropped, the real-time loop is told (blocking send), the
// cache forgets the group, and `GroupLeft` is the answer. A leave or disband also deletes the
// cached avatar and the conversation on the service, whose failure travels inside `GroupLeft`.
// No side failure stops the case. An invitation (75) sends `GroupInviteSubmitted` with the
// blocking send before the member list is read again.
#pragma once

#include <optional>
#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kGroupRefreshFailedPrefix = "操作已提交，刷新群状态失败：";
inline constexpr std::string_view kSavedGroupsRefreshFailedPrefix =
    "操作已提交，刷新已保存群聊失败：";
inline constexpr std::string_view kRoleChangeFailedPrefix = "无法修改群成员角色：";
inline constexpr std::string_view kRoleRefreshFailedPrefix = "角色已修改，刷新成员失败：";
inline constexpr std::string_view kRemoveMembersFailedPrefix = "无法移除群成员：";
inline constexpr std::string_view kRemovedRefreshFailedPrefix = "成员已移除，刷新成员失败：";
inline constexpr std::string_view kInvitedRefreshFailedPrefix = "邀请已提交，暂时无法刷新群成员：";
inline constexpr std::string_view kDisbandedHandOverFailedText = "无法更新已解散群的待发队列";
inline constexpr std::string_view kGroupEndHandOverFailedText = "无法更新该群的待发队列";

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadGroupMembers& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadGroupName& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadGroupProfile& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::GroupAction& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::ManageGroupMember& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadGroupQrCode& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::AcceptGroupInvite& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadGroupInvite& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::CreateGroup& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::RenameGroup& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::UpdateGroupNotice& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::ChangeGroupManager& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::ChangeGroupMembers& request);

}  // namespace mirvok::core
