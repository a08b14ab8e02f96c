// The main dispatch loop's handlers that begin and end an account session: the slider captcha
// (31), restoring the saved sign-in (3), the three sign-ins (21, 30, 32) and sign-out (4).
//
// A sign-in or restore that the service accepts establishes the session in one fixed order, each
// failing step reported and the next still run, and leaves the first conversation sync's result
// as the outcome under "sync". A failure up to the service call leaves the loop signed out; only
// a restore rejected as unauthorised deletes the saved record. Sign-out deletes the record first
// (a failure keeps the session whole), revokes the desktop session (a failure goes to standard
// error only), posts `LoggedOut` and ends the loop. Passwords and tokens appear in no text.
#pragma once

#include <optional>
#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kSavedSignInUnreadableText = "无法读取本机登录凭据，请重新登录";
inline constexpr std::string_view kSignInExpiredText = "登录已过期，请重新登录";
inline constexpr std::string_view kCacheUnavailablePrefix = "本地缓存不可用：";
inline constexpr std::string_view kSaveSignInFailedPrefix = "无法保存本机登录凭据：";
inline constexpr std::string_view kLegacyJournalBusyText =
    "旧缓存日志仍被占用，下次打开缓存时继续清理";
inline constexpr std::string_view kClearSignInFailedPrefix = "无法清除本机登录凭据：";
inline constexpr std::string_view kRevokeFailedPrefix =
    "Unable to revoke the Windows device session: ";

// Nobody signs in twice in one worker: with a client present, a restore or sign-in does nothing.
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::RequestLoginCaptcha& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::RestoreSession& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoginWithQrCode& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoginWithPassword& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoginWithPasswordAndCaptcha& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::Logout& request);

}  // namespace mirvok::core
