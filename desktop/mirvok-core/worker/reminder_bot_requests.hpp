// The main dispatch loop's handlers of the message reminders (83 to 85) and of interactive bot
// messages: a button press (88) and one page of a paged bot table (89).
//
// - 85 always answers `RemindersCompleted` with every id it was given and the first failing
//   batch's text, if any; batches sent before it stay done on the service.
// - 88 always answers `BotButtonAnswered`: the service's callback id with the flag clear, or the
//   failure text with the flag set.
// - 89 answers on its reply slot without waiting (a viewer that has gone drops the page), then
//   takes the unauthorised flag; no event is posted.
#pragma once

#include <optional>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SyncReminders& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::CompleteReminder& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::CompleteReminders& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::PressBotButton& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadBotTablePage& request);

}  // namespace mirvok::core
