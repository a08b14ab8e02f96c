/*
 * Runs the main dispatch thread: it receives one request, lets the matching handler work on the
 * shared `DispatchState`, and turns a returned outcome into an event. The session is checked on
 * both sides of the handler, by the stop flag before it and by the client's unauthorised flag
 * after it. Whatever ends the loop, the queues are closed and the state released on the way out.
 */
#include "mirvok-core/worker/dispatch.hpp"

#include <utility>

#include "mirvok-core/worker/account_requests.hpp"
#include "mirvok-core/worker/attachment_requests.hpp"
#include "mirvok-core/worker/avatar_requests.hpp"
#include "mirvok-core/worker/conversation_requests.hpp"
#include "mirvok-core/worker/directory_requests.hpp"
#include "mirvok-core/worker/draft_requests.hpp"
#include "mirvok-core/worker/extras_requests.hpp"
#include "mirvok-core/worker/forward_requests.hpp"
#include "mirvok-core/worker/group_requests.hpp"
#include "mirvok-core/worker/history_requests.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"
#include "mirvok-core/worker/line_requests.hpp"
#include "mirvok-core/worker/message_change_requests.hpp"
#include "mirvok-core/worker/reminder_bot_requests.hpp"
#include "mirvok-core/worker/session.hpp"
#include "mirvok-core/worker/wallet_requests.hpp"

namespace mirvok::core {

namespace {

void deliver(DispatchState& state, Outcome outcome) {
    EventPtr event = outcome.result ? std::move(*outcome.result)
                                    : std::make_unique<WorkerEvent::OperationFailed>(
                                          std::move(outcome.result.error()), outcome.scope);
    // A result may hold a null event, which is neither a failure nor something to send.
    if (!event) {
        return;
    }
    if (outcome.scope == OperationScope::GroupInviteSubmit) {
        send_event_blocking(state.context.events, std::move(event));
    } else {
        post_event(state.context.events, std::move(event));
    }
}

void end_loop(DispatchState& state) {
    DispatchContext& context = state.context;
    context.attachments.close();
    context.read_requests.close();
    context.media_a.close();
    context.media_b.close();
    context.voice.close();
    context.local_jobs.close();
    context.avatar_requests.close();
    context.group_status_requests.close();
    state.receipt_settings.reset();
    state.message_extras.clear();
    state.sign_in.reset();
    state.cache_endpoint.clear();
    state.cache.reset();
    state.client.reset();
}

}  // namespace

void expire_session(DispatchState& state) {
    clear_expired_credentials(state.context.session_record, state.context.events);
    state.ended = true;
}

bool take_unauthorised(const DispatchState& state) {
    return state.client && state.client->unauthorized();
}

void run_dispatch_loop(DispatchContext context) {
    DispatchState state(std::move(context));
    while (!state.ended) {
        std::optional<RequestPtr> request = state.context.main_requests.receive();
        if (!request) {
            break;
        }
        // The flag is read only once `receive` returns, so a stop set during the wait takes effect
        // with the next request, which is then dropped unanswered.
        if (state.context.session_stop->load()) {
            expire_session(state);
            break;
        }
        std::optional<Outcome> outcome =
            serve_request<RequestRoute::Main, std::optional<Outcome>>(state, *request);
        // A handler without an outcome skips the unauthorised check, and the flag stays on the
        // client for a later request. `ended` is tested because a handler may have expired the
        // session itself, and expiring it here again would repeat that work.
        if (outcome && !state.ended) {
            if (take_unauthorised(state)) {
                expire_session(state);
            } else {
                deliver(state, std::move(*outcome));
            }
        }
    }
    end_loop(state);
}

}  // namespace mirvok::core
