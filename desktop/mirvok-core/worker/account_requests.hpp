// The main dispatch loop's requests about the signed-in user's own account: the profile (5, 6),
// the personal QR code (7), the update check (8) and the signed-in devices (13, 14).
//
// Each is one service call whose result is the outcome, or its text under the request's scope
// ("profile_name" for a name change, "profile" for a sex change). A revocation posts
// `LoginDeviceRevoked` at once and leaves the refreshed list as the outcome; only that refresh
// can fail afterwards ("设备记录已删除，刷新列表失败：" and the error). Without a signed-in
// client every request fails with "请先登录".
#pragma once

#include <optional>
#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kDeviceListRefreshFailedPrefix = "设备记录已删除，刷新列表失败：";
// The sex code of a profile whose server sent no known value.
inline constexpr std::uint64_t kUnknownSexCode = 2;

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadOwnProfile& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SaveProfileName& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadOwnQrCode& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::CheckForUpdate& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadLoginDevices& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::RevokeLoginDevice& request);

}  // namespace mirvok::core
