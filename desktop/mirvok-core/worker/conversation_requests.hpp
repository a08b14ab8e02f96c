// The main dispatch loop's conversation-list requests: pin and mute (22, 23), deletion (29), the
// full and incremental sync (33, 34), the sync acknowledgement (35) and Connect (36).
//
// A setting change posts `ConversationSettingChanged` and leaves a full sync's result as the
// outcome. A deletion whose result is unknown (no answer from the service) posts a full sync and
// fails with "删除会话结果暂未确认，请核对会话列表"; any other failure gives its text and no sync.
// Connect hands the real-time endpoint to the real-time loop and then syncs; any failure posts
// `RealtimeUnavailable` (true) before its text under "connect". Without a client 35 and 36 do
// nothing. 35 posts only `ConversationSyncState` and takes the unauthorised flag itself, and
// only after a failure.
#pragma once

#include <optional>
#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kDeletionUnconfirmedText = "删除会话结果暂未确认，请核对会话列表";

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SetConversationPinned& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SetConversationMuted& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::DeleteConversation& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SyncConversationsFull& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SyncConversations& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::AcknowledgeConversationSync& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::Connect& request);

}  // namespace mirvok::core
