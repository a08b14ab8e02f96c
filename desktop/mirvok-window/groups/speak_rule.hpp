// Whether I may put a message into a conversation now, answered from the session model alone
// (no request, no state, no allocation), beside my role in the group (group_roles.hpp).
//
// `group_speak_block`: the first of "群聊已解散", "您已经被禁言", "你已被加入群黑名单",
// "此群已开启全员禁言" (a plain member only) and "正在核对群发言权限…" that applies, none when I
// may send. The mute time is the first that exists of my announced mute-until, the profile's and
// my member record's, even when it is 0; it runs while it is greater than now (whole seconds
// since 1970, 0 for an earlier clock). A private conversation is never blocked. UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "mirvok-session/session_model.hpp"
#include "mirvok-window/groups/group_roles.hpp"

namespace mirvok::window {

using GroupSpeakBlock = std::optional<std::string_view>;

inline constexpr std::string_view kGroupDissolvedText = "群聊已解散";
inline constexpr std::string_view kGroupMutedText = "您已经被禁言";
inline constexpr std::string_view kGroupBlacklistedText = "你已被加入群黑名单";
inline constexpr std::string_view kGroupAllMutedText = "此群已开启全员禁言";
inline constexpr std::string_view kGroupCheckingText = "正在核对群发言权限…";

// The send rejection that means I am muted.
inline constexpr std::uint8_t kMutedRejection = 25;

GroupSpeakBlock group_speak_block(const session::SessionModel& model, const ConversationKey& key);
GroupSpeakBlock group_speak_block_at(const session::SessionModel& model, const ConversationKey& key,
                                     std::uint64_t now);

// Whole seconds since 1970; 0 for a clock that reads earlier.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point when);

}  // namespace mirvok::window
