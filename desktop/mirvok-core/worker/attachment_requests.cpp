#include "mirvok-core/worker/attachment_requests.hpp"

#include <optional>
#include <string>
#include <utility>

#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

// The attachment id of a tracked request; none for an untracked one.
std::optional<std::uint64_t> tracked_id(const WorkerRequest& request) {
    if (const auto* file = as<WorkerRequest::SendTrackedFile>(request)) {
        return file->attachment_id;
    }
    if (const auto* image = as<WorkerRequest::SendTrackedImage>(request)) {
        return image->attachment_id;
    }
    return std::nullopt;
}

bool is_attachment(const WorkerRequest& request) {
    return as<WorkerRequest::SendFile>(request) || as<WorkerRequest::SendImage>(request) ||
           tracked_id(request).has_value();
}

bool in_flight(InFlightAttachments& set, std::uint64_t id) {
    return set.with([id](const auto& ids) { return ids.contains(id); });
}

bool take_in_flight(InFlightAttachments& set, std::uint64_t id) {
    return set.with([id](auto& ids) { return ids.erase(id) > 0; });
}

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

}  // namespace

std::optional<Outcome> serve_attachment_request(DispatchState& state, RequestPtr& request) {
    if (!is_attachment(*request)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> id = tracked_id(*request);
    if (id && !in_flight(*state.context.in_flight, *id)) {
        return std::nullopt;
    }
    if (!state.sign_in) {
        request.reset();
        fail(state, id, std::string(kSignInFirstText));
        return std::nullopt;
    }
    AttachmentJob job{id.has_value(), id.value_or(0), std::move(request), state.sign_in};
    if (auto refused = state.context.attachments.try_send(std::move(job)); !refused) {
        // The request and the slot reference go before the answer.
        refused.error().value = AttachmentJob{};
        fail(state, id, std::string(kAttachmentUploadQueueBusyText));
    }
    return std::nullopt;
}

}  // namespace mirvok::core
