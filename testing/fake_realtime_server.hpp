// A scripted real-time service on loopback TCP (127.0.0.1, a free port), on its own thread.
//
// Each accepted connection gets a FakeRealtimePeer with the script set for its index (0 for
// the first accepted) or the default script. The test thread pushes packets into a connection,
// drops it or silences it, and reads copies of what it received. Connections are numbered in
// the order they were accepted and stay listed after they close.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/unique_fd.hpp"
#include "std_compat/expected.hpp"
#include "testing/fake_realtime_peer.hpp"

namespace qv::testing {

class FakeRealtimeServer {
  public:
    static mirvok::expected<std::unique_ptr<FakeRealtimeServer>, std::error_code> start(
        PeerScript default_script = {});
    ~FakeRealtimeServer();
    FakeRealtimeServer(const FakeRealtimeServer&) = delete;
    FakeRealtimeServer& operator=(const FakeRealtimeServer&) = delete;

    std::uint16_t port() const { return port_; }

    // The script of the `index`-th connection still to be accepted.
    void script_connection(std::size_t index, PeerScript script);

    std::size_t connection_count() const;
    PeerRecord record(std::size_t index) const;
    std::size_t sends_received(std::size_t index) const;
    std::size_t acks_received(std::size_t index) const;
    std::size_t pings_received(std::size_t index) const;
    bool handshaken(std::size_t index) const;
    // The payload key and IV the connection agreed (empty before its handshake).
    SessionKeys keys(std::size_t index) const;
    // The client ended the stream (or it was dropped here).
    bool closed(std::size_t index) const;

    void push_message(std::size_t index, const OutgoingMessage& message);
    void push_event(std::size_t index, const proto::EventPacket& event);
    void push_stream(std::size_t index, const OutgoingMessage& message,
                     std::vector<std::string> pieces);
    void send_disconnect(std::size_t index, proto::ReasonCode reason);
    void push_sendack(std::size_t index, std::uint32_t client_seq, std::uint64_t message_id,
                      std::uint32_t message_seq, proto::ReasonCode reason);
    void drop(std::size_t index);
    void go_silent(std::size_t index);

  private:
    struct Client {
        net::UniqueFd socket;
        FakeRealtimePeer peer;
        proto::Bytes out;
        bool closed = false;
    };

    FakeRealtimeServer(net::UniqueFd listener, net::UniqueFd wake, std::uint16_t port,
                       PeerScript default_script);
    void run(std::stop_token stop);
    void accept_all();
    void read_from(Client& client);
    void flush(Client& client);
    void wake() const;
    // Appends to a connection's output under the lock and wakes the server thread.
    template <class Write>
    void push(std::size_t index, Write write);

    net::UniqueFd listener_;
    net::UniqueFd wake_;
    std::uint16_t port_;
    mutable std::mutex mutex_;  // guards everything below
    PeerScript default_script_;
    std::map<std::size_t, PeerScript> scripts_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::jthread thread_;  // last: stops before the members it uses go
};

}  // namespace qv::testing
