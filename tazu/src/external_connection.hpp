// A byte stream carried by the caller through the four functions of a qv_transport.
//
// Nothing here waits: connect and send hand work to the transport, and pump() collects what it
// reports by calling poll_read, at most 64 times per pump and 16,384 bytes per call. A report
// that does not fit the moment (a second "connected", a "sent" with nothing outstanding, data
// nobody reads) closes the stream. After close, nothing of the earlier stream is reported.
//
// A transport with a bounded queue refuses blocks while it is full. A block it refuses while
// earlier blocks are still outstanding is held, and so is every block after it; each completion
// hands the held blocks over again, in order. Only a block refused with nothing outstanding
// fails: no completion would make room for it. So the acknowledgements of a piece that holds
// more messages than the transport's queue go out in full instead of losing the stream.
//
// The stream also keeps when it last moved: an attempt or a block handed to the transport, or a
// report taken from it. Right after, an answer is likely soon, which tells the poll how long it
// may wait before asking again.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <vector>

#include "net/connection.hpp"
#include "tazu.h"

namespace qv {

class ExternalConnection final : public net::Connection {
  public:
    inline static constexpr int kMaxReadsPerPump = 64;
    inline static constexpr std::uint32_t kReadCapacity = 16384;

    explicit ExternalConnection(const qv_transport& transport) : transport_(transport) {}
    // Calls no transport function.
    ~ExternalConnection() override = default;

    void connect(std::string_view host, std::uint16_t port, net::ConnectCompletion done) override;
    void send(net::ByteSpan bytes, net::SendCompletion done) override;
    void start_reading(net::DataHandler on_data, net::ClosedHandler on_closed) override;
    void close() override;

    // True when poll_read reported anything.
    bool pump();
    // From a started attempt until the stream closes: only then does a pump ask the transport.
    bool is_open() const { return open_; }
    // The time since the stream last moved (see above), as of `now`.
    std::chrono::steady_clock::duration quiet_for(std::chrono::steady_clock::time_point now) const {
        return now - last_moved_;
    }

  private:
    struct HeldBlock {
        std::vector<std::uint8_t> bytes;
        net::SendCompletion done;
    };

    void fail();
    bool hand_over(net::ByteSpan bytes);
    void send_held();

    qv_transport transport_;
    bool open_ = false;
    std::array<std::uint8_t, kReadCapacity> read_buffer_{};
    net::ConnectCompletion pending_connect_;
    net::DataHandler on_data_;
    net::ClosedHandler on_closed_;
    std::deque<net::SendCompletion> pending_sends_;
    std::deque<HeldBlock> held_;  // refused while others were outstanding, in order
    std::chrono::steady_clock::time_point last_moved_{};
};

}  // namespace qv
