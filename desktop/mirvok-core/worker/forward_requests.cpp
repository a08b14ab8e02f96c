#include "mirvok-core/worker/forward_requests.hpp"

#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/messages/forwards.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

expected<ForwardPayload, std::string> build_payload(ApiClient& client, RequestPtr& request,
                                                    ConversationKey& target) {
    if (auto forward = take_as<WorkerRequest::ForwardMessage>(request)) {
        target = std::move(forward->target);
        return prepare_forward(client, forward->source);
    }
    if (auto share = take_as<WorkerRequest::ShareContactCard>(request)) {
        target = std::move(share->target);
        auto card = build_contact_card(client, share->contact);
        if (!card) {
            return unexpected(std::move(card.error()));
        }
        return ForwardPayload{std::move(card->preview), std::move(card->payload)};
    }
    auto merged = take_as<WorkerRequest::ForwardMerged>(request);
    target = std::move(merged->target);
    std::vector<ForwardPick> picks;
    picks.reserve(merged->messages.size());
    for (ForwardSelection& selected : merged->messages) {
        picks.emplace_back(std::move(selected.message), std::move(selected.sender_name));
    }
    return build_merged_forward(client, std::move(picks));
}

}  // namespace

void serve_forward_request(DispatchState& state, RequestPtr& request) {
    EventSender& events = state.context.events;
    if (!state.client) {
        post_operation_failed(events, OperationScope::Forward, std::string(kSignInFirstText));
        return;
    }
    ConversationKey target;
    auto payload = build_payload(*state.client, request, target);
    if (!payload) {
        post_operation_failed(events, OperationScope::Forward, std::move(payload.error()));
        return;
    }
    RealtimeCommand command{
        RealtimeCommand::EnqueuePrepared{std::nullopt, std::move(target), std::move(payload->first),
                                         std::move(payload->second), OperationScope::Forward}};
    if (!post_realtime_command(state.context.realtime, std::move(command))) {
        post_operation_failed(events, OperationScope::Forward, std::string(kForwardQueueBusyText));
    }
}

}  // namespace mirvok::core
