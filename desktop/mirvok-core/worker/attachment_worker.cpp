/*
 * Serves one job per pass of a receive loop: the job's file goes to the service with a copy of the
 * current credentials, then the resulting message goes to the real-time loop. Both steps report
 * failure as a text in `expected`, so one place at the end of the loop turns either into an event.
 * The in-flight set is shared with whoever cancels uploads, and it is consulted on both sides of
 * the slow upload because a cancellation can arrive while it runs.
 */
#include "mirvok-core/worker/attachment_worker.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "mirvok-core/threads/threads.hpp"
#include "mirvok-core/worker/jobs/group_attachment_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {
namespace {

// Every upload kind names its conversation.
ConversationKey upload_conversation(const UploadRequest& request) {
    return std::visit([](const auto& held) { return held->conversation; }, request);
}

// The slot's lock is held only to take the credentials; the upload runs on a copy, unlocked.
expected<UploadedAttachment, std::string> upload(const AttachmentJob& job) {
    // Checked before the credentials, so a job that is no upload gets this text even when nobody
    // is signed in.
    if (!request_of(job.request)) {
        return unexpected(std::string(kNotAnUploadText));
    }
    // A job without a slot and a slot without credentials both end as null here, and so as the
    // sign-in text.
    const std::shared_ptr<const SavedCredentials> shared =
        job.sign_in ? job.sign_in->with([](const auto& current) { return current; }) : nullptr;
    if (!shared) {
        return unexpected(std::string(kSignInFirstText));
    }
    return send_attachment(*shared, job.request);
}

expected<void, std::string> hand_over(const AttachmentJob& job, UploadedAttachment uploaded,
                                      RealtimeSender& realtime) {
    RealtimeCommand command{RealtimeCommand::EnqueuePrepared{
        job.tracked ? std::optional(job.attachment_id) : std::nullopt,
        upload_conversation(job.request), std::move(uploaded.preview_text),
        std::move(uploaded.payload_json), OperationScope::Attachment}};
    if (!post_realtime_command(realtime, std::move(command))) {
        return unexpected(std::string(kAttachmentSendQueueBusyText));
    }
    return {};
}

}  // namespace

void run_attachment_worker(AttachmentWorkerStart start) {
    while (auto job = start.jobs.receive()) {
        if (start.jobs.sender_count() == 0) {
            return;
        }
        if (job->tracked && !is_in_flight(*start.in_flight, job->attachment_id)) {
            continue;  // cancelled before its turn
        }
        auto uploaded = upload(*job);
        if (start.jobs.sender_count() == 0) {
            return;
        }
        // Check and removal are one step, so a cancellation comes either before it or too late. It
        // also runs after a failed upload: a cancelled job then reports no failure, and a failed
        // one leaves no id behind.
        if (job->tracked && !take_in_flight(*start.in_flight, job->attachment_id)) {
            continue;  // cancelled during the upload
        }
        expected<void, std::string> sent =
            uploaded ? hand_over(*job, std::move(*uploaded), start.realtime)
                     : expected<void, std::string>(unexpected(std::move(uploaded.error())));
        if (sent) {
            continue;
        }
        if (job->tracked) {
            post_event(start.events, std::make_unique<WorkerEvent::AttachmentFailed>(
                                         std::move(sent.error()), job->attachment_id));
        } else {
            post_operation_failed(start.events, OperationScope::Attachment,
                                  std::move(sent.error()));
        }
    }
}

}  // namespace mirvok::core
