// The main dispatch loop's conversation drafts and message extras: pulling the drafts that changed
// on the service and pushing the pending local ones (70), saving one draft (71) and pulling one
// conversation's edits, recalls and read counts (72).
//
// - 70 pulls from `draft_version`, which moves only when the pull succeeds and is never reset; a
//   push failure is posted by the job and does not fail the pull.
// - 71 stores and sends nothing once the drafts were saved for exit, and still answers
//   `ConversationDraftsUpdated`; the account slot's lock never covers the service call.
// - 72 is silent while signed out and about service failures. It takes at most 4 pages; a page's
//   edits reach the cache before anything of that page is posted, and its version is kept only
//   after its cache write and read-count merge succeeded, so a failed page is asked for again.
// 70 and 71 end in an outcome under "conversation_drafts"; 72 posts its events itself.
#pragma once

#include <optional>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr int kMessageExtrasPagesPerRequest = 4;

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SyncConversationDrafts& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SaveConversationDraft& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SyncMessageExtras& request);

}  // namespace mirvok::core
