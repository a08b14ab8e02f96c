#include "net/tcp_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

namespace qv::net {

namespace {

bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

TcpConnection::TcpConnection(EpollDispatcher& dispatcher)
    : dispatcher_(dispatcher), read_buffer_(kReadChunk) {}

TcpConnection::~TcpConnection() {
    close();
}

void TcpConnection::connect(std::string_view host, std::uint16_t port, ConnectCompletion done) {
    close();
    lifetime_ = std::make_shared<Lifetime>();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, std::string(host).c_str(), &address.sin_addr) != 1) {
        done(false);
        return;
    }
    socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket_.valid()) {
        done(false);
        return;
    }
    // Packets are small and answered one by one; waiting to coalesce them only adds latency.
    const int on = 1;
    ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    const int rc =
        ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno != EINPROGRESS) {
        socket_.reset();
        done(false);
        return;
    }
    // Writability reports the outcome, also for a connect that already succeeded.
    auto watched =
        dispatcher_.watch(socket_.get(), EPOLLOUT,
                          [this, alive = std::weak_ptr<Lifetime>(lifetime_)](std::uint32_t events) {
                              if (!alive.expired()) {
                                  on_events(events);
                              }
                          });
    if (!watched) {
        socket_.reset();
        done(false);
        return;
    }
    watch_ = *watched;
    interest_ = EPOLLOUT;
    phase_ = Phase::connecting;
    pending_connect_ = std::move(done);
}

void TcpConnection::send(ByteSpan bytes, SendCompletion done) {
    if (phase_ != Phase::open) {
        if (done) {
            done(false);
        }
        return;
    }
    if (writes_.empty()) {
        // Try the kernel first so that the common case copies nothing.
        const ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(bytes.size())) {
            complete_later(std::move(done), true);
            return;
        }
        if (n < 0 && !would_block(errno) && errno != EINTR) {
            writes_.push_back({{}, 0, std::move(done)});
            break_stream();
            return;
        }
        const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
        writes_.push_back(
            {{bytes.begin() + static_cast<std::ptrdiff_t>(sent), bytes.end()}, 0, std::move(done)});
        update_interest();
        return;
    }
    writes_.push_back({{bytes.begin(), bytes.end()}, 0, std::move(done)});
}

void TcpConnection::start_reading(DataHandler on_data, ClosedHandler on_closed) {
    on_data_ = std::move(on_data);
    on_closed_ = std::move(on_closed);
    if (phase_ == Phase::open) {
        reading_ = true;
        update_interest();
    }
}

void TcpConnection::close() {
    // Handlers stay: close may be called from inside one of them. They are never called again
    // because nothing of this stream is watched or posted any more.
    lifetime_.reset();
    if (watch_ != 0) {
        dispatcher_.unwatch(watch_);
        watch_ = 0;
    }
    interest_ = 0;
    socket_.reset();
    writes_.clear();
    pending_connect_ = nullptr;
    phase_ = Phase::closed;
    reading_ = false;
}

void TcpConnection::on_events(std::uint32_t events) {
    if (phase_ == Phase::connecting) {
        finish_connect();
        return;
    }
    const std::weak_ptr<Lifetime> alive = lifetime_;
    if (reading_ && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) {
        read_once();
        if (alive.expired()) {
            return;  // a handler closed or reopened the stream
        }
    }
    if (!writes_.empty() && (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0) {
        flush();
    } else if (!reading_ && (events & (EPOLLHUP | EPOLLERR)) != 0) {
        break_stream();  // nobody reads or writes: stop the level-triggered reports
    }
}

void TcpConnection::finish_connect() {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    const bool ok = error == 0;
    if (ok) {
        phase_ = Phase::open;
        update_interest();
    } else {
        break_stream();
    }
    ConnectCompletion done = std::move(pending_connect_);
    pending_connect_ = nullptr;
    done(ok);
}

void TcpConnection::read_once() {
    const ssize_t n = ::recv(socket_.get(), read_buffer_.data(), read_buffer_.size(), 0);
    if (n > 0) {
        if (on_data_) {
            on_data_(ByteSpan(read_buffer_.data(), static_cast<std::size_t>(n)));
        }
        return;
    }
    if (n < 0 && (would_block(errno) || errno == EINTR)) {
        return;
    }
    // An orderly close by the peer (0 bytes) or a failed read ends the stream.
    break_stream();
    if (on_closed_) {
        on_closed_();
    }
}

bool TcpConnection::write_some(PendingWrite& write) {
    while (write.written < write.bytes.size()) {
        const ssize_t n = ::send(socket_.get(), write.bytes.data() + write.written,
                                 write.bytes.size() - write.written, MSG_NOSIGNAL);
        if (n > 0) {
            write.written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void TcpConnection::flush() {
    while (!writes_.empty()) {
        PendingWrite& front = writes_.front();
        if (!write_some(front)) {
            if (would_block(errno)) {
                break;
            }
            break_stream();
            return;
        }
        complete_later(std::move(front.done), true);
        writes_.pop_front();
    }
    update_interest();
}

void TcpConnection::break_stream() {
    phase_ = Phase::broken;
    reading_ = false;
    if (watch_ != 0) {
        // Level-triggered hang-ups would otherwise be reported on every poll.
        dispatcher_.unwatch(watch_);
        watch_ = 0;
    }
    interest_ = 0;
    for (PendingWrite& write : writes_) {
        complete_later(std::move(write.done), false);
    }
    writes_.clear();
}

void TcpConnection::complete_later(SendCompletion done, bool ok) {
    if (!done) {
        return;
    }
    dispatcher_.post([alive = std::weak_ptr<Lifetime>(lifetime_), done = std::move(done), ok] {
        if (!alive.expired()) {
            done(ok);
        }
    });
}

void TcpConnection::update_interest() {
    if (watch_ == 0) {
        return;
    }
    const std::uint32_t wanted = (reading_ ? EPOLLIN : 0u) | (writes_.empty() ? 0u : EPOLLOUT);
    if (wanted != interest_ && dispatcher_.modify(watch_, wanted)) {
        interest_ = wanted;
    }
}

}  // namespace qv::net
