// The library's byte stream over a non-blocking IPv4 TCP socket served by the epoll dispatcher.
//
// Accepts only a dotted IPv4 address; a host name fails at once. Local failures (no socket, a
// host that is not numeric, an immediate connect error) and sends on a stream that is not open
// report false before the call returns; everything else completes inside the dispatcher's poll.
// Blocks go out in the order they were handed over, each reported once all of it was written.
// Received bytes arrive in chunks of at most 16,384 bytes. Every completion holds a weak
// reference to the current stream's lifetime token, so after `close`, a new `connect` or
// destruction nothing of the earlier stream runs. Writes never raise SIGPIPE.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "net/connection.hpp"
#include "net/epoll_dispatcher.hpp"
#include "net/unique_fd.hpp"

namespace qv::net {

class TcpConnection final : public Connection {
  public:
    inline static constexpr std::size_t kReadChunk = 16384;

    explicit TcpConnection(EpollDispatcher& dispatcher);
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    void connect(std::string_view host, std::uint16_t port, ConnectCompletion done) override;
    void send(ByteSpan bytes, SendCompletion done) override;
    void start_reading(DataHandler on_data, ClosedHandler on_closed) override;
    void close() override;

  private:
    struct Lifetime {};
    struct PendingWrite {
        std::vector<std::uint8_t> bytes;
        std::size_t written = 0;
        SendCompletion done;
    };
    enum class Phase { closed, connecting, open, broken };

    void on_events(std::uint32_t events);
    void finish_connect();
    void read_once();
    void flush();
    bool write_some(PendingWrite& write);
    void break_stream();
    void complete_later(SendCompletion done, bool ok);
    void update_interest();

    EpollDispatcher& dispatcher_;
    UniqueFd socket_;
    WatchId watch_ = 0;
    std::uint32_t interest_ = 0;
    std::shared_ptr<Lifetime> lifetime_;
    Phase phase_ = Phase::closed;
    bool reading_ = false;
    ConnectCompletion pending_connect_;
    DataHandler on_data_;
    ClosedHandler on_closed_;
    std::deque<PendingWrite> writes_;
    std::vector<std::uint8_t> read_buffer_;
};

}  // namespace qv::net
