// The main dispatch loop's avatar uploads: a group's avatar from a picture file (61), the own
// avatar from a picture file (62) and the crop window's PNG for oneself or a group (63).
//
// Each upload is read back from the service with no known version, and the read-back goes
// through `store_fetched_avatar` into the cache (when open) and the one avatar event of the
// outcome. A failed upload makes no read-back; a failure of either is `AvatarMissing` with its
// text. Without a signed-in client 62 is dropped without an event, 61 and 63 answer
// `AvatarMissing` "请先登录". Every outcome is an avatar event, so its scope never shows.
#pragma once

#include <optional>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SetGroupAvatar& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SetOwnAvatar& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::UploadCroppedAvatar& request);

}  // namespace mirvok::core
