// The connection task of one attempt. It races the candidate lines (`connect_line`, staggered by
// index), keeps the first connection, cancels the other attempts, queues `Connected` and runs the
// line's pump beside a watchdog that looks once, after the session limit, whether the session was
// marked established and ends the task when not. At its end, for whatever reason, it drops the
// connection and both of its queue ends. It shares nothing with its starter but the queues and
// the flag.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "mirvok-core/transport/transport_event.hpp"
#include "mirvok-core/transport/transport_line.hpp"
#include "mirvok-core/transport/transport_options.hpp"

// Declared only: the lines' stream types stay with the task's own code, out of every source that
// starts it.
namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace mirvok::core::transport {

class IoTask;

// The starter's handle: cancelling asks the task to stop at its next step; nothing it does
// afterwards reaches the queues' other ends, which the starter closes itself.
class TaskHandle {
  public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<IoTask> task) : task_(std::move(task)) {}
    void cancel();

  private:
    std::weak_ptr<IoTask> task_;
};

TaskHandle run_io_loop(boost::asio::io_context& runtime, std::vector<TransportLine> candidates,
                       Sender<TransportEvent> events, Receiver<Frame> frames,
                       std::shared_ptr<const std::atomic<bool>> established,
                       const TransportOptions& options);

}  // namespace mirvok::core::transport
