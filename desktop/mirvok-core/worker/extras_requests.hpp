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

// Requests 73, 74, 80 to 82 and 86.
std::optional<Outcome> serve_extras_request(DispatchState& state, WorkerRequest& request);

}  // namespace mirvok::core
