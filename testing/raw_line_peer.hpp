// A server for one line kind (TCP, WebSocket, WebSocket over TLS) that plays a fixed script on
// every connection instead of the real-time protocol, to drive a client's edge cases: never
// answer the handshake, answer and stay silent, pings only, empty, text or close messages,
// binary messages of given sizes after given delays, TCP data and then FIN. It records accept
// times and opening requests (through its LineServer) and every message or read it received.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/line_server.hpp"

namespace mirvok::testing {

struct RawStep {
    enum class Kind { Binary, Text, Ping, Close, Fin };
    Kind kind = Kind::Binary;
    std::chrono::milliseconds delay{0};  // after the previous step (or the handshake)
    std::size_t size = 0;                // Binary and Text: bytes of the message (0: empty)
};

class RawLinePeer {
  public:
    static std::expected<std::unique_ptr<RawLinePeer>, std::string> start(
        LineServerOptions options, std::vector<RawStep> script);
    ~RawLinePeer();
    RawLinePeer(const RawLinePeer&) = delete;
    RawLinePeer& operator=(const RawLinePeer&) = delete;

    // The bytes a Binary step of `size` sends as the `step`-th step: the test knows them.
    static std::vector<std::uint8_t> pattern(std::size_t size, std::size_t step);

    std::uint16_t port() const { return lines_->port(); }
    std::string url(const std::string& path = "/im") const { return lines_->url(path); }
    std::vector<std::chrono::steady_clock::time_point> accept_times() const {
        return lines_->accept_times();
    }
    std::vector<HandshakeRequest> requests() const { return lines_->requests(); }
    std::size_t unanswered_dropped() const { return lines_->unanswered_dropped(); }
    std::size_t connections() const;
    // What connection `index` received: whole messages, or TCP reads joined into one.
    std::vector<std::vector<std::uint8_t>> received(std::size_t index) const;
    // The client ended connection `index` (or it failed).
    bool ended(std::size_t index) const;
    // How many of the script's messages connection `index` has written out (a Fin step does
    // not count).
    std::size_t played(std::size_t index) const;

  private:
    struct Connection;
    RawLinePeer() = default;
    void accepted(std::size_t index, std::shared_ptr<ServerStream> stream);
    void read(const std::shared_ptr<Connection>& connection);
    void next_step(const std::shared_ptr<Connection>& connection);

    std::vector<RawStep> script_;
    mutable std::mutex mutex_;  // guards the connections' records
    std::vector<std::shared_ptr<Connection>> connections_;
    std::unique_ptr<LineServer> lines_;  // last: its thread stops first
};

}  // namespace mirvok::testing
