// The main dispatch loop's handlers for the contacts directory (requests 38 to 48): the refresh
// of friends and saved groups with the contacts' presence, the user search and card, friend
// requests sent, answered and deleted, friend removal, the personal blacklist and remarks.
//
// Without a signed-in client every case fails with "请先登录" on its usual road. A change on the
// service is followed by a fresh read, whose failure replaces the answer. The directory refresh
// loads cached avatars of its first 24 entries between `PresenceLoaded` and `DirectoryLoaded`.
// Answering a friend request (47) sends `FriendRequestAnswered` itself with the blocking send;
// a failed answer counts as done when a fresh request list shows the expected status for the same
// user, and that list is then the one delivered.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::size_t kDirectoryAvatarEntries = 24;

// The outcome forms and the cache slot as the directory and group handlers use them.
inline Outcome outcome_event(OperationScope scope, EventPtr event) {
    return Outcome{scope, std::move(event)};
}
inline Outcome outcome_failure(OperationScope scope, std::string text) {
    return Outcome{scope, unexpected(std::move(text))};
}
inline cache::CacheDb* account_cache_of(DispatchState& state) {
    return state.cache ? &state.cache->cache : nullptr;
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::RefreshDirectory& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SearchUser& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadContactCard& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::ApplyFriend& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::DeleteFriend& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::LoadBlacklist& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SetUserBlacklisted& request);
std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SetFriendRemark& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoadFriendRequests& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::AnswerFriendRequest& request);
std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::DeleteFriendRequest& request);

}  // namespace mirvok::core
