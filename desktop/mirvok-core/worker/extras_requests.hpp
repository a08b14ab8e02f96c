// The main dispatch loop's handlers that keep a conversation's extras in step with the service:
// the read-receipt setting of a one-to-one conversation (73, 74), the pinned messages (80, 81)
// and the emoji reactions (82, 86).
//
// - 73 and 74 act on one-to-one conversations only; any other kind is dropped unanswered. The
//   setting reaches the real-time loop (waiting for room) before the shared settings table and
//   the event; a closed real-time queue answers "消息连接不可用" and leaves the table.
// - 80 leaves out pinned entries inside a local history clear or deleted locally; 81 answers the
//   service's list as it is.
// - 82 and 86 post their own events and take the unauthorised flag after each service step. A
//   toggle the service took is noted in the reaction sync table (a later toggle of the same
//   message replaces the note) and followed by a synchronisation, which settles notes.
#pragma once

#include <optional>
#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kMessageLinkUnavailableText = "消息连接不可用";

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoadReadReceiptSetting& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SetReadReceiptSetting& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::SyncPinnedMessages& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::PinMessage& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SyncReactions& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::ToggleReaction& request);

}  // namespace mirvok::core
