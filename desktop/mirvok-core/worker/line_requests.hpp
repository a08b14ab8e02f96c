// The main dispatch loop's requests of the login screen and the server line: the login QR code
// (15), the line probe (16), the catalogue download (17), the connectivity check (18) and the
// move of the signed-in account to another line of the same environment (19).
//
// 15 and 17 are dropped while someone is signed in; 15 answers inside `QrLoginStatus` only.
// 16 to 18 start their short-lived thread and return at once; 18 without a usable client answers
// unreachable with an empty URL without one.
//
// The line switch proves the account on the new line with a client of its own, then moves the
// real-time connection in two phases: the real-time loop connects and answers, the new line is
// saved, and only the commit signal makes the move stick. Every failure before the commit drops
// the commit channel unsignalled, so the real-time loop returns to the old line, and leaves the
// loop's client, the shared sign-in slot and the login slot as they were. After the commit they
// change in that order. A refusal on the new line stays on the released new client.
#pragma once

#include <optional>
#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kOtherEnvironmentLineText =
    "请退出当前账号后，再切换至其他环境的线路";

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::RequestLoginQrCode& request);
std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::ProbeLines> request);
std::optional<Outcome> handle(DispatchState& state,
                              Owned<WorkerRequest::DownloadLineCatalog> request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::CheckConnectivity& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SwitchLine& request);

}  // namespace mirvok::core
