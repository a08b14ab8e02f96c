// An in-memory Connection driven by the test: it records what the session asks for and lets the
// test complete connects, deliver bytes, close from the peer's side and fail writes. Unlike a
// real connection it also lets the test call completions of abandoned attempts, to prove that
// the session ignores them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/connection.hpp"
#include "proto/byte_io.hpp"

namespace qv::testing {

class FakeConnection final : public net::Connection {
  public:
    enum class SendMode { succeed, fail, hold };

    struct ConnectCall {
        std::string host;
        std::uint16_t port = 0;
        net::ConnectCompletion done;
    };

    void connect(std::string_view host, std::uint16_t port, net::ConnectCompletion done) override;
    void send(net::ByteSpan bytes, net::SendCompletion done) override;
    void start_reading(net::DataHandler on_data, net::ClosedHandler on_closed) override;
    void close() override;

    // Completes connect call `index` (default: the latest) whether or not it was abandoned.
    void complete_connect(bool ok);
    void complete_connect_at(std::size_t index, bool ok);
    // Hands bytes to the data handler of the current stream; false when nobody reads.
    bool deliver(net::ByteSpan bytes);
    bool peer_close();
    // Completes a held write, also one of an abandoned stream.
    void complete_held_send(std::size_t index, bool ok);

    void set_send_mode(SendMode mode) { send_mode_ = mode; }
    const std::vector<ConnectCall>& connects() const { return connects_; }
    // Frames written on open streams, in order; `take_sent` empties the list.
    const std::vector<proto::Bytes>& sent() const { return sent_; }
    std::vector<proto::Bytes> take_sent() { return std::exchange(sent_, {}); }
    std::size_t held_sends() const { return held_.size(); }
    bool open() const { return open_; }
    bool reading() const { return reading_; }

  private:
    std::vector<ConnectCall> connects_;
    std::vector<proto::Bytes> sent_;
    std::vector<net::SendCompletion> held_;
    net::DataHandler on_data_;
    net::ClosedHandler on_closed_;
    SendMode send_mode_ = SendMode::succeed;
    bool open_ = false;
    bool reading_ = false;
    bool attempt_active_ = false;
};

}  // namespace qv::testing
