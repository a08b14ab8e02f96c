// The main dispatch loop's forwards: one message (26), a friend's contact card (27) and several
// messages of one conversation merged into one (28). The loop builds the payload with the
// service's help and hands it to the real-time loop, which queues, stores and sends it and
// confirms with `ForwardQueued`; nothing is posted here on success.
//
// Every failure goes out at once as `OperationFailed` "forward": "请先登录", the builder's text,
// or "发送队列繁忙，未转发" when the real-time queue refuses the message. These requests leave a
// refused token on the client for the tail of the next request that has an outcome.
#pragma once

#include <string_view>

#include "mirvok-core/worker/dispatch.hpp"

namespace mirvok::core {

inline constexpr std::string_view kForwardQueueBusyText = "发送队列繁忙，未转发";

std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::ForwardMessage> request);
std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::ShareContactCard> request);
std::optional<Outcome> handle(DispatchState& state, Owned<WorkerRequest::ForwardMerged> request);

}  // namespace mirvok::core
