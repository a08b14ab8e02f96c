// The scripted real-time service of FakeRealtimeServer carried over WebSocket, or WebSocket over
// TLS, on loopback: each accepted connection gets a FakeRealtimePeer (the script set for its
// index, or the default), every peer answer and every push goes out as one binary message, and
// every binary message received is handed to the peer. A text or close message, or a stream
// the peer finds malformed, ends the connection. Connections are numbered in accept order and
// stay listed after they close.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "testing/fake_realtime_peer.hpp"

// The line server stays out of this header: its Boost.Beast headers cost every test that
// includes the fake seconds of compiling.
namespace mirvok::testing {
class LineServer;
class ServerStream;
}  // namespace mirvok::testing

namespace qv::testing {

// Told of each SEND a connection received, in order, on the server's thread and outside the
// server's lock (so it may push to any connection); `connect` is that connection's CONNECT.
using SendObserver = std::function<void(std::size_t index, const proto::ConnectPacket& connect,
                                        const ReceivedContent& send)>;

// Told once of each connection whose CONNECT was admitted, on the server's thread and outside
// the server's lock (so it may push: a push goes out behind the connection's CONNACK).
using SignInObserver = std::function<void(std::size_t index, const proto::ConnectPacket& connect)>;

struct WebSocketServiceOptions {
    bool tls = false;
    std::string certificate_pem;  // with tls
    std::string key_pem;
    PeerScript default_script{};
    SendObserver on_send{};
    std::uint16_t port = 0;  // 0: a free one
    SignInObserver on_signed_in{};
};

class FakeRealtimeWebSocketServer {
  public:
    static std::expected<std::unique_ptr<FakeRealtimeWebSocketServer>, std::string> start(
        WebSocketServiceOptions options);
    ~FakeRealtimeWebSocketServer();
    FakeRealtimeWebSocketServer(const FakeRealtimeWebSocketServer&) = delete;
    FakeRealtimeWebSocketServer& operator=(const FakeRealtimeWebSocketServer&) = delete;

    std::uint16_t port() const;
    std::string url(const std::string& path = "/im") const;

    void script_connection(std::size_t index, PeerScript script);

    std::size_t connection_count() const;
    PeerRecord record(std::size_t index) const;
    std::size_t sends_received(std::size_t index) const;
    std::size_t acks_received(std::size_t index) const;
    bool handshaken(std::size_t index) const;
    bool closed(std::size_t index) const;
    // Binary messages received on a connection.
    std::size_t messages_received(std::size_t index) const;

    void push_message(std::size_t index, const OutgoingMessage& message);
    // All of them in one binary message, as a service that packs its pushes sends them.
    void push_messages(std::size_t index, std::span<const OutgoingMessage> messages);
    void push_stream(std::size_t index, const OutgoingMessage& message,
                     std::vector<std::string> pieces);
    void push_sendack(std::size_t index, std::uint32_t client_seq, std::uint64_t message_id,
                      std::uint32_t message_seq, proto::ReasonCode reason);
    void drop(std::size_t index);
    // Connections that are handshaken and still open, with the uid of their CONNECT.
    std::vector<std::pair<std::size_t, std::string>> open_connections() const;

  private:
    struct Client;
    FakeRealtimeWebSocketServer() = default;
    void accepted(std::size_t index, std::shared_ptr<mirvok::testing::ServerStream> stream);
    void read(std::size_t index, const std::shared_ptr<Client>& client);
    void flush(const std::shared_ptr<Client>& client);
    void flush_once_reads_wait(const std::shared_ptr<Client>& client);
    void flush_when_reads_wait(const std::shared_ptr<Client>& client);
    static void queue_answers(Client& client);
    template <class Write>
    void push(std::size_t index, Write write);

    mutable std::mutex mutex_;  // guards everything below but the line server
    PeerScript default_script_;
    SendObserver on_send_;
    SignInObserver on_signed_in_;
    std::map<std::size_t, PeerScript> scripts_;
    std::map<std::size_t, std::shared_ptr<Client>> clients_;
    std::unique_ptr<mirvok::testing::LineServer> lines_;  // last: its thread stops first
};

}  // namespace qv::testing
