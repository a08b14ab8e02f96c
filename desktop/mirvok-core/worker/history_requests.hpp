// The main dispatch loop's handlers that fill a conversation's timeline from the service: the
// message search (76), the page around one message (78), the newest page (94 from the cache
// when it can, 95 always from the service), a finished text stream (96) and older pages (97).
//
// Every page from the service is settled before it is shown, in this order: its clear boundary,
// its deletions, (with the cache) the local edits folded in, the page written to the cache and
// the store, the outbox entries it shows delivered confirmed by the real-time loop, and its
// reactions and read counts merged. A failed fold ends the case with its text; write and
// confirmation failures go out under "cache" and the page is still posted. A retryable failure
// with the cache open serves 78 and 97 from cached pages. 96 answers the real-time loop, never
// the window, unless that loop's queue is closed.
//
// Also here: the cache's visibility tests in the form the list filters ask for, which the pin
// list shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

// A stream whose final text has not shown after this many fetches is given up.
inline constexpr std::uint64_t kStreamAttemptLimit = 60;

// The cache's two visibility tests (a local history clear, a local delete) in the form the list
// filters of `payload::keep_visible` ask for.
struct CacheVisibility {
    cache::CacheDb& cache;
    expected<bool, cache::Error> is_cleared_through(const ConversationKey& key, std::uint64_t seq) {
        return cache::is_cleared_through(cache, key, seq);
    }
    expected<bool, cache::Error> is_message_deleted(const ConversationKey& key,
                                                    std::string_view id) {
        return cache::is_message_deleted(cache, key, id);
    }
};

// The history loads (94, 97) are also the local-history thread's hand-backs to this loop.
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::SearchMessages& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LocateMessage& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadHistory& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadHistoryFromServer& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadStreamMessage& request);
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadOlderHistory& request);

}  // namespace mirvok::core
