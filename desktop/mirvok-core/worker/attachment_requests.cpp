#include "mirvok-core/worker/attachment_requests.hpp"

#include <optional>
#include <string>
#include <utility>

#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

// The failure of a request that was not handed over.
void fail(DispatchState& state, std::optional<std::uint64_t> id, std::string text) {
    EventSender& events = state.context.events;
    if (!id) {
        post_operation_failed(events, OperationScope::Attachment, std::move(text));
        return;
    }
    if (take_in_flight(*state.context.in_flight, *id)) {
        post_event(events, std::make_unique<WorkerEvent::AttachmentFailed>(std::move(text), *id));
    }
}

// Hands the request over by its kind; `id` is the attachment id of a tracked one.
template <class Kind>
void hand_over(DispatchState& state, Owned<Kind> request, std::optional<std::uint64_t> id) {
    if (id && !is_in_flight(*state.context.in_flight, *id)) {
        return;
    }
    if (!state.sign_in) {
        request.slot().reset();
        fail(state, id, std::string(kSignInFirstText));
        return;
    }
    AttachmentJob job{id.has_value(), id.value_or(0), request.take(), state.sign_in};
    if (auto refused = state.context.attachments.try_send(std::move(job)); !refused) {
        // The request and the slot reference go before the answer.
        refused.error().value = AttachmentJob{};
        fail(state, id, std::string(kAttachmentUploadQueueBusyText));
    }
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendFile> request) {
    hand_over(state, request, std::nullopt);
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendTrackedFile> request) {
    hand_over(state, request, request->attachment_id);
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendImage> request) {
    hand_over(state, request, std::nullopt);
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state,
                              Owned<WorkerRequest::SendTrackedImage> request) {
    hand_over(state, request, request->attachment_id);
    return std::nullopt;
}

}  // namespace mirvok::core
