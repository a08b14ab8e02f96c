/*
 * Turns the three kinds of forward into one prepared command for the real-time loop. Each handler
 * supplies a callback that takes its request apart, fills in the target and builds the payload
 * with the client. The shared `forward` template does the sign-in check before that, and the
 * queueing and failure reports after it. No handler returns an outcome.
 */
#include "mirvok-core/worker/forward_requests.hpp"

#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/messages/forwards.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

// Queues the forward whose payload `build` makes with the signed-in client; `build` also names
// the target.
template <class Build>
void forward(DispatchState& state, Build build) {
    EventSender& events = state.context.events;
    if (!state.client) {
        post_operation_failed(events, OperationScope::Forward, std::string(kSignInFirstText));
        return;
    }
    ConversationKey target;
    // `build` fills `target` as a side effect. It runs only with a client present, so a signed-out
    // request is refused before its contents are taken.
    expected<ForwardPayload, std::string> payload = build(*state.client, target);
    if (!payload) {
        post_operation_failed(events, OperationScope::Forward, std::move(payload.error()));
        return;
    }
    RealtimeCommand command{
        RealtimeCommand::EnqueuePrepared{std::nullopt, std::move(target), std::move(payload->first),
                                         std::move(payload->second), OperationScope::Forward}};
    // Unlike the blocking send used for settings, this can be refused, and the prepared payload is
    // then given up with a failure event.
    if (!post_realtime_command(state.context.realtime, std::move(command))) {
        post_operation_failed(events, OperationScope::Forward, std::string(kForwardQueueBusyText));
    }
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::ForwardMessage> request) {
    forward(state, [&](ApiClient& client, ConversationKey& target) {
        // The taken request lives only until this callback returns, so the target is moved out to
        // the caller's variable first.
        auto message = request.take();
        target = std::move(message->target);
        return prepare_forward(client, message->source);
    });
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state,
                              Owned<WorkerRequest::ShareContactCard> request) {
    // The return type is spelled out because the two returns below have different types, an error
    // wrapper and a payload, and none could be deduced.
    forward(
        state,
        [&](ApiClient& client, ConversationKey& target) -> expected<ForwardPayload, std::string> {
            auto share = request.take();
            target = std::move(share->target);
            auto card = build_contact_card(client, share->contact);
            if (!card) {
                return unexpected(std::move(card.error()));
            }
            return ForwardPayload{std::move(card->preview), std::move(card->payload)};
        });
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::ForwardMerged> request) {
    forward(state, [&](ApiClient& client, ConversationKey& target) {
        auto merged = request.take();
        target = std::move(merged->target);
        std::vector<ForwardPick> picks;
        picks.reserve(merged->messages.size());
        for (ForwardSelection& selected : merged->messages) {
            // The picks keep the order of the selection, and each message stays paired with the
            // sender name chosen for it.
            picks.emplace_back(std::move(selected.message), std::move(selected.sender_name));
        }
        return build_merged_forward(client, std::move(picks));
    });
    return std::nullopt;
}

}  // namespace mirvok::core
