// The main dispatch loop's attachment requests (101 to 104): each is handed to the attachment
// thread as an `AttachmentJob` without waiting and without any service call, so an upload never
// holds up the main queue.
//
// A tracked request (102, 104) whose id left the in-flight set was cancelled: it is dropped
// without an event. With nobody signed in in this worker the failure is "请先登录"; a refused
// hand-over (the job queue full or closed) releases the job and fails with
// "附件上传队列繁忙，请重试". A tracked failure removes its id and posts `AttachmentFailed` only
// when the id was still there; an untracked one posts `OperationFailed` "attachment". The
// in-flight set is locked once for the look-up and once for the removal, never across both.
#pragma once

#include <optional>
#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kAttachmentUploadQueueBusyText = "附件上传队列繁忙，请重试";

// Each posts its own events and leaves no outcome.
std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendFile> request);
std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendTrackedFile> request);
std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendImage> request);
std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::SendTrackedImage> request);

}  // namespace mirvok::core
