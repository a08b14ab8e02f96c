// The ends of the worker's queues and the sends every worker thread uses on them.
//
// Posts never wait: a refused value (queue full or closed) is dropped with everything it owns and
// the post answers false. The blocking sends wait for room and fail only once the queue is closed
// or has no receiver. The QR poll and voice slots hold one waiting item, which a newer push
// replaces; a push fails only when the slot is closed.
#pragma once

#include <memory>
#include <variant>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-core/vocabulary/jobs.hpp"
#include "mirvok-core/vocabulary/realtime_command.hpp"
#include "mirvok-core/vocabulary/request.hpp"

namespace mirvok::core {

using RequestPtr = std::unique_ptr<WorkerRequest>;
using EventPtr = std::unique_ptr<WorkerEvent>;

using RequestSender = Sender<RequestPtr>;
using RequestReceiver = Receiver<RequestPtr>;
using EventSender = Sender<EventPtr>;
using EventReceiver = Receiver<EventPtr>;
using RealtimeSender = Sender<RealtimeCommand>;
using RealtimeReceiver = Receiver<RealtimeCommand>;
using LocalJobSender = Sender<LocalJob>;
using LocalJobReceiver = Receiver<LocalJob>;
using MediaJobSender = Sender<MediaJob>;
using MediaJobReceiver = Receiver<MediaJob>;
using AvatarJobSender = Sender<AvatarJob>;
using AvatarJobReceiver = Receiver<AvatarJob>;
using AttachmentJobSender = Sender<AttachmentJob>;
using AttachmentJobReceiver = Receiver<AttachmentJob>;
using QrPollReceiver = Receiver<QrPollJob>;
using VoiceReceiver = Receiver<VoiceKey>;
// The real-time loop's end of shutdown: it drops its sender when it is done.
using CompletionSender = Sender<std::monostate>;
using CompletionReceiver = Receiver<std::monostate>;

// The sending end of a one-item slot whose newest item replaces the waiting one.
template <class T>
class SingleSlot {
  public:
    SingleSlot() = default;
    explicit SingleSlot(Sender<T> sender) : sender_(std::move(sender)) {}

    // Fails only when the slot is closed; a replaced item is released.
    bool push(T item) { return sender_.send_replacing(std::move(item)).has_value(); }
    bool close() { return sender_.close(); }

  private:
    Sender<T> sender_;
};
using QrPollPool = SingleSlot<QrPollJob>;
using VoiceQueue = SingleSlot<VoiceKey>;

inline bool post_request(RequestSender& queue, RequestPtr request) {
    return queue.try_send(std::move(request)).has_value();
}

inline bool post_realtime_command(RealtimeSender& queue, RealtimeCommand command) {
    return queue.try_send(std::move(command)).has_value();
}

inline bool send_realtime_command_blocking(RealtimeSender& queue, RealtimeCommand command) {
    return queue.send(std::move(command)).has_value();
}

inline bool post_event(EventSender& events, EventPtr event) {
    return events.try_send(std::move(event)).has_value();
}

inline bool send_event_blocking(EventSender& events, EventPtr event) {
    return events.send(std::move(event)).has_value();
}

// Whether nothing more can come: the queue was closed or its last sender went (the worker is
// shutting down).
template <class T>
bool queue_ended(const Receiver<T>& queue) {
    return queue.is_closed() || queue.sender_count() == 0;
}

// Takes every item until the queue ends, releasing each.
template <class T>
void drain(Receiver<T>& queue) {
    while (queue.receive()) {
    }
}

}  // namespace mirvok::core
