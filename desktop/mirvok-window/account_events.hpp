// The sign-in and connection events' texts and window sizes. `AccountEventStep`
// (frame_steps.hpp, account_events.cpp) applies those events before the reducer and answers whether
// the event's handling ends there; a sign-out or an expiry rebuilds the record on a fresh worker.
// The state they leave is the account feature's (account/account_feature.hpp).
#pragma once

#include <string_view>

namespace mirvok::window {

inline constexpr std::string_view kSessionExpiredText = "登录已失效，请重新登录";
inline constexpr float kWorkspaceWidth = 1080;
inline constexpr float kWorkspaceHeight = 700;

}  // namespace mirvok::window
