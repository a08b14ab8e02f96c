/*
 * Carries a loopback TCP stream behind a table of plain callbacks. The callbacks do no socket
 * work: they queue commands and wake a thread, which carries them out in order and queues reports
 * for on_poll_read to hand back one at a time. Two eventfds link the sides: wake_ announces
 * commands, and ready_ is readable while reports wait. A generation number, raised by on_close,
 * ties commands and reports to one stream, so late results of a closed stream are discarded. The
 * queues and the generation are shared under mutex_.
 */
#include "socket_transport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace qv::testing {

namespace {

// These codes share one return value with byte counts. Received data is returned as its length
// plus one, so it starts at 2 and cannot be mistaken for kConnected or for 0, nothing to read.
constexpr std::int32_t kConnected = 1;
constexpr std::int32_t kSent = -2;
constexpr std::int32_t kClosed = -1;
constexpr std::size_t kChunk = 16384;

bool send_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed stream into an error instead of a SIGPIPE that
        // would end the process. A send may take part of the block, so the loop goes on from done.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

SocketTransport::SocketTransport(std::uint16_t port)
    : port_(port),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      ready_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

SocketTransport::~SocketTransport() {
    thread_.request_stop();
    const std::uint64_t one = 1;
    // The thread sleeps in poll without a timeout, and the stop request alone does not wake it.
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

qv_transport SocketTransport::record() {
    // The record holds a bare pointer to this object, which must stay in place while the record is
    // in use.
    return {this, on_connect, on_send, on_poll_read, on_close};
}

std::int32_t SocketTransport::on_connect(void* self) {
    auto& t = *static_cast<SocketTransport*>(self);
    ++t.connects_;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(t.mutex_);
        generation = t.generation_;
    }
    // order() takes the same mutex, so the lock above is released first.
    t.order({Order::connect, generation, {}});
    return 1;
}

std::int32_t SocketTransport::on_send(void* self, const std::uint8_t* bytes, std::uint32_t length) {
    auto& t = *static_cast<SocketTransport*>(self);
    ++t.blocks_accepted_;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(t.mutex_);
        generation = t.generation_;
    }
    // Copies the block, so the caller may reuse its buffer after the return.
    t.order({Order::send, generation, {bytes, bytes + length}});
    return 1;
}

std::int32_t SocketTransport::on_poll_read(void* self, std::uint8_t* buffer,
                                           std::uint32_t capacity) {
    auto& t = *static_cast<SocketTransport*>(self);
    ++t.reads_asked_;
    if (t.reports_held_) {
        return 0;
    }
    const std::lock_guard lock(t.mutex_);
    // The thread can finish work for a stream after on_close emptied the queue. Such a report has
    // an older generation and is dropped here.
    while (!t.reports_.empty() && t.reports_.front().generation != t.generation_) {
        t.reports_.pop_front();
    }
    if (t.reports_.empty()) {
        t.quiet_if_drained();
        return 0;
    }
    Report next = std::move(t.reports_.front());
    t.reports_.pop_front();
    t.quiet_if_drained();
    if (next.bytes.empty()) {
        return next.code;
    }
    if (next.bytes.size() > capacity) {
        return kClosed;  // the carrier reads at most kChunk, which is the library's capacity
    }
    std::memcpy(buffer, next.bytes.data(), next.bytes.size());
    // Five bytes return 6.
    return static_cast<std::int32_t>(next.bytes.size()) + 1;
}

void SocketTransport::on_close(void* self) {
    auto& t = *static_cast<SocketTransport*>(self);
    ++t.closes_;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(t.mutex_);
        // The next connect takes this new number: after a first close, 1 instead of 0.
        generation = ++t.generation_;
        t.reports_.clear();
        t.quiet_if_drained();
    }
    t.order({Order::close, generation, {}});
}

void SocketTransport::order(Command command) {
    {
        const std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void SocketTransport::report(std::uint64_t generation, std::int32_t code,
                             std::vector<std::uint8_t> bytes) {
    const std::lock_guard lock(mutex_);
    reports_.push_back({generation, code, std::move(bytes)});
    // An eventfd stays readable until it is read, so the first report of a filling queue is enough
    // to signal it.
    if (reports_.size() == 1) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(ready_.get(), &one, sizeof one);
    }
}

// Under the lock.
void SocketTransport::quiet_if_drained() {
    if (reports_.empty()) {
        std::uint64_t count = 0;
        // Resets the counter. The descriptor is non-blocking, so the read returns at once even if
        // the counter is already 0.
        [[maybe_unused]] const ssize_t n = ::read(ready_.get(), &count, sizeof count);
    }
}

void SocketTransport::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {socket_.get(), POLLIN, 0}};
        if (::poll(fds, socket_.valid() ? 2 : 1, -1) < 0 && errno != EINTR) {
            return;
        }
        std::uint64_t drained = 0;
        // Drained before the commands are taken. In the other order, a command queued between the
        // two steps would lose its wake-up and wait.
        [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &drained, sizeof drained);
        std::deque<Command> commands;
        {
            const std::lock_guard lock(mutex_);
            // Takes the whole queue, so that slow socket calls run without the lock and report()
            // can take it.
            commands.swap(commands_);
        }
        for (const Command& command : commands) {
            carry_out(command);
        }
        if (socket_.valid() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            receive();
        }
    }
}

void SocketTransport::carry_out(const Command& command) {
    switch (command.order) {
        case Order::connect: {
            socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            socket_generation_ = command.generation;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port_);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const int on = 1;
            ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) != 0) {
                socket_.reset();
                report(command.generation, kClosed);
                return;
            }
            report(command.generation, kConnected);
            return;
        }
        case Order::send:
            if (!socket_.valid() || command.generation != socket_generation_) {
                return;  // a block of a closed stream
            }
            if (!send_all(socket_.get(), command.bytes)) {
                socket_.reset();
                report(command.generation, kClosed);
                return;
            }
            report(command.generation, kSent);
            return;
        case Order::close:
            // Nothing is reported: the caller asked for the close.
            socket_.reset();
            return;
    }
}

void SocketTransport::receive() {
    std::vector<std::uint8_t> bytes(kChunk);
    const ssize_t n = ::recv(socket_.get(), bytes.data(), bytes.size(), 0);
    if (n > 0) {
        bytes.resize(static_cast<std::size_t>(n));
        report(socket_generation_, 0, std::move(bytes));
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // Reached on an error and on 0, the peer's orderly close.
    socket_.reset();
    report(socket_generation_, kClosed);
}

}  // namespace qv::testing
