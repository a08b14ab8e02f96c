// The attachment thread: uploads the files and images the user sends, strictly one at a time and
// in arrival order, and hands each uploaded message to the real-time loop.
//
// - A tracked job is looked up in the in-flight set before its upload and removed from it after;
//   an id gone at either point was cancelled: nothing is sent and nothing reported. Each lock is
//   held only for that one set operation; the upload runs without any lock.
// - The message goes to the real-time loop without waiting; a refusal fails the job with
//   "发送队列繁忙，附件未发送".
// - A failure is `AttachmentFailed` {text, id} for a tracked job, else `OperationFailed`
//   "attachment".
// - Once no sender is left the thread ends: a job taken then is dropped, and an upload finished
//   then is not sent.
#pragma once

#include <string_view>

namespace mirvok::core {

struct AttachmentWorkerStart;

inline constexpr std::string_view kAttachmentSendQueueBusyText = "发送队列繁忙，附件未发送";

void run_attachment_worker(AttachmentWorkerStart start);

}  // namespace mirvok::core
