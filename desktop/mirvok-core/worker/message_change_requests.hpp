// The main dispatch loop's handlers that change messages which already exist: an edit (87), a
// recall (90), a deletion on the service (91), a deletion on this device only (92) and a history
// clear (93). Each asks the service first (92 never does), then brings the account's cache and
// store in line; cache failures after a success are reported under "cache" and the success
// event still answers.
//
// An edit answers every failure, "请先登录" included, as `MessageEdited`; a local deletion before
// sign-in is dropped without an answer.
#pragma once

#include <optional>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::EditMessage& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::RevokeMessage& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::DeleteMessages& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::DeleteMessagesLocally& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::ClearHistory& request);

}  // namespace mirvok::core
