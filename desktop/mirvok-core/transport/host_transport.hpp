// The program's own byte stream for libtazu.so (`qv_transport`): four callbacks that the library
// calls on the real-time thread, which never wait for the network, over a connection task on
// the shared run time (`run_io_loop`) that they meet only through two bounded queues: 64 events
// in, 32 frames out.
//
// The transport never reconnects by itself: each `transport_connect` is one attempt over the
// usable lines (`usable_lines`) not used since the set was last emptied (all of them when none
// is left). A line is
// used once its `Connected` was taken; an attempt that ends without a connection empties the
// set; `mark_established` keeps only the line of the established session. After `shutdown`
// (also the first step of every connect) nothing of the old attempt is seen.
//
// `wake_descriptor` (an eventfd, -1 when none could be made) is for
// qv_client_set_transport_wakeup: once poll_read has answered 0 it becomes readable at the
// task's next event or end, and it is quiet again after the next 0 and after `shutdown`.
//
// Results: connect 1 started, 0 no run time. send 1 taken, 0 refused (no attempt, 32 frames
// waiting, task ended, null data, length 0 or above 8,388,608). poll_read 0 nothing now, 1
// connected, -2 one frame written, n + 1 for n bytes copied, -1 failed, lost, no attempt, or
// data larger than the buffer (dropped).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "mirvok-core/transport/doorbell.hpp"
#include "mirvok-core/transport/run_io_loop.hpp"
#include "mirvok-core/transport/transport_event.hpp"
#include "mirvok-core/transport/transport_line.hpp"
#include "mirvok-core/transport/transport_options.hpp"
#include "tazu.h"

namespace mirvok::core::transport {

class HostTransport {
  public:
    explicit HostTransport(std::vector<TransportLine> lines, TransportOptions options = {});
    ~HostTransport();
    HostTransport(const HostTransport&) = delete;
    HostTransport& operator=(const HostTransport&) = delete;

    std::int32_t connect();
    std::int32_t send(const std::uint8_t* data, std::uint32_t length);
    std::int32_t poll_read(std::uint8_t* buffer, std::uint32_t capacity);
    void shutdown();
    // The library's session over the current connection came online.
    void mark_established();
    int wake_descriptor() const { return doorbell_ ? doorbell_->descriptor() : -1; }

    const std::vector<TransportLine>& lines() const { return lines_; }
    const std::optional<TransportLine>& current_line() const { return current_line_; }
    const std::set<TransportLine>& used_lines() const { return used_lines_; }

  private:
    std::vector<TransportLine> lines_;
    TransportOptions options_;
    std::optional<TransportLine> current_line_;
    std::set<TransportLine> used_lines_;
    TaskHandle task_;
    Receiver<TransportEvent> incoming_;
    Sender<Frame> outgoing_;
    std::shared_ptr<std::atomic<bool>> established_;
    std::shared_ptr<Doorbell> doorbell_;  // shared with the wake-up left in the event queue
};

std::int32_t transport_connect(void* user);
std::int32_t transport_send(void* user, const std::uint8_t* data, std::uint32_t length);
std::int32_t transport_poll_read(void* user, std::uint8_t* buffer, std::uint32_t capacity);
void transport_close(void* user);

// The record to install with qv_client_set_transport; `transport` must outlive its use.
qv_transport transport_record(HostTransport& transport);

}  // namespace mirvok::core::transport
