// The request router behind `WorkerHandle::submit`: every request kind goes to the queue of the
// thread the request list routes it to, turned into that queue's item where it is not a request
// (a kind routed to such a thread without its conversion does not build).
//
// Every post is a try-send; a refused value is released and the router answers false. The send
// requests 24 and 25 become a prepared real-time send with their payload built here; tracked
// attachments (102, 104) are recorded in flight before they are queued, under the in-flight lock,
// and taken out again when the main queue refuses them; a download (106) with nobody signed in
// is answered "请先登录" on its reply slot. A media fetch carries how it may use the image cache:
// 105 not at all, 109 under its own key, 108 looking up (never storing) the attachment's own key
// that the request carries second. The router takes at most one lock per request.
#pragma once

#include <memory>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok-core/vocabulary/jobs.hpp"
#include "mirvok-core/vocabulary/request_dispatch.hpp"

namespace mirvok::core {

// The queue ends and slots the router posts to.
struct RouterEnds {
    RequestSender main_requests;
    RequestSender read_requests;
    LocalJobSender local_jobs;
    RequestSender avatar_requests;
    RequestSender group_status_requests;
    QrPollPool qr_poll;
    MediaJobSender media_a;
    MediaJobSender media_b;
    VoiceQueue voice;
    RealtimeSender realtime;
    std::shared_ptr<LoginSlot> login;
    std::shared_ptr<InFlightAttachments> in_flight;
};

bool route_request(RouterEnds& ends, std::unique_ptr<WorkerRequest> request);

}  // namespace mirvok::core
