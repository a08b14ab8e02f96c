// `run_dispatch_loop`: the body of the main dispatch thread. It serves the main request queue one
// request at a time until the queue closes and drains, the session stop flag is found set when a
// request arrives, the signed-in client is found unauthorised after a request, or sign-out.
//
// Each request goes to the `handle` overload of its kind (request_dispatch.hpp) that the kind's
// header declares; a kind routed here without one does not build, and a kind routed elsewhere
// gives none. A handler either returns one `Outcome` (an event or a failure text under its scope)
// for the loop's tail to deliver, or posts its own events and returns none. The tail first takes
// the client's unauthorised flag: when it is set the outcome is dropped and the session expires
// (`clear_expired_credentials`, then the loop ends). Outcomes go out with `post_event`, those of
// "group_invite_submit" with `send_event_blocking`. A closed event queue only drops events.
//
// At its end the loop closes the attachment, read-state, media, voice, local-job, avatar and
// group-status queues (never the real-time queue), then lets go of its state and start record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/vocabulary/request_dispatch.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// What one handler leaves for the tail.
struct Outcome {
    OperationScope scope;
    expected<EventPtr, std::string> result;
};

// The loop's own state between requests; everything but the start record's shared pieces
// belongs to the loop's thread.
struct DispatchState {
    explicit DispatchState(DispatchContext start) : context(std::move(start)) {}

    DispatchContext context;
    std::optional<ApiClient> client;          // present once signed in
    std::optional<outbox::LocalCache> cache;  // the account cache, when it opened
    std::string cache_endpoint;               // keeps its trailing "/"
    std::shared_ptr<SharedSignInSlot> sign_in;
    std::shared_ptr<ReadReceiptSettings> receipt_settings = std::make_shared<ReadReceiptSettings>();
    std::unordered_map<ConversationKey, std::uint64_t> message_extras;
    PendingReactionToggles reaction_toggles;  // never emptied by the loop
    std::uint64_t draft_version = 0;
    bool ended = false;
};

// Clears the saved record, posts `SessionExpired` and ends the loop.
void expire_session(DispatchState& state);
// Whether the signed-in client was rejected as unauthorised; a set flag always ends the loop,
// so reading it is taking it.
bool take_unauthorised(const DispatchState& state);

void run_dispatch_loop(DispatchContext context);

}  // namespace mirvok::core
