/*
 * Carries scripted peers over TCP sockets from one thread built around poll. run waits on the wake
 * eventfd, the listener and the open clients, then accepts, feeds received bytes to the peers and
 * flushes their output. Calls from the test thread work on the same clients under mutex_, and
 * those that add output or drop a connection write to the eventfd so that poll returns. A closed
 * client is marked but never removed, so indexes and Client pointers stay valid while the server
 * lives.
 */
#include "testing/fake_realtime_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace qv::testing {

namespace {

// Has to be called straight after the failing call, before another one can change errno.
std::error_code last_error() {
    return {errno, std::system_category()};
}

}  // namespace

mirvok::expected<std::unique_ptr<FakeRealtimeServer>, std::error_code> FakeRealtimeServer::start(
    PeerScript default_script) {
    // Non-blocking, so accept_all can loop until no connection is waiting without stalling the
    // thread.
    net::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.valid()) {
        return mirvok::unexpected(last_error());
    }
    // With the port left at 0, bind chooses a free one, and getsockname overwrites address with it
    // for the ntohs below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 64) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return mirvok::unexpected(last_error());
    }
    // Non-blocking because run reads it in every round, also when nobody wrote to it.
    net::UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.valid()) {
        return mirvok::unexpected(last_error());
    }
    return std::unique_ptr<FakeRealtimeServer>(new FakeRealtimeServer(
        std::move(listener), std::move(wake), ntohs(address.sin_port), std::move(default_script)));
}

// Members initialise in declaration order and thread_ is the last, so run finds the others ready.
FakeRealtimeServer::FakeRealtimeServer(net::UniqueFd listener, net::UniqueFd wake,
                                       std::uint16_t port, PeerScript default_script)
    : listener_(std::move(listener)),
      wake_(std::move(wake)),
      port_(port),
      default_script_(std::move(default_script)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

FakeRealtimeServer::~FakeRealtimeServer() {
    // The stop must be requested before the wake: the other way round, the thread could use up the
    // wake, see no stop and go back to sleep.
    thread_.request_stop();
    wake();
    thread_.join();
}

// An eventfd adds writes up, so several wakes before the thread reads it merge into one round.
void FakeRealtimeServer::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void FakeRealtimeServer::run(std::stop_token stop) {
    std::vector<pollfd> fds;
    std::vector<Client*> polled;
    while (!stop.stop_requested()) {
        // Slots 0 and 1 are fixed, so polled[i] belongs to fds[i + 2]; the two lists must grow
        // together.
        fds.assign({{wake_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}});
        polled.clear();
        {
            // Released before poll, so the test thread can push while this one sleeps.
            const std::lock_guard lock(mutex_);
            for (const auto& client : clients_) {
                if (!client->closed) {
                    // POLLOUT is asked for only with output pending; an idle socket is nearly
                    // always writable and would keep poll from sleeping.
                    const short events = client->out.empty() ? POLLIN : (POLLIN | POLLOUT);
                    fds.push_back({client->socket.get(), events, 0});
                    polled.push_back(client.get());
                }
            }
        }
        // An interrupted poll is not an error here and simply leads into another round.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            return;
        }
        std::uint64_t drained = 0;
        // Resets the counter so the next poll can sleep. It is read before the lock is taken, so a
        // push after this point leaves the eventfd readable for the next round.
        [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &drained, sizeof drained);
        const std::lock_guard lock(mutex_);
        if ((fds[1].revents & POLLIN) != 0) {
            // New clients are not in polled, so their first bytes are read in the next round.
            accept_all();
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Client& client = *polled[i];
            // drop may have closed the client between the poll and the lock, hence the second
            // check. Hang-ups and errors go to read_from too, where recv reports them.
            if (!client.closed && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                read_from(client);
            }
        }
        // Pushes from the test thread may have filled any connection's output.
        for (const auto& client : clients_) {
            flush(*client);
        }
    }
}

void FakeRealtimeServer::accept_all() {
    for (;;) {
        net::UniqueFd socket(
            ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.valid()) {
            return;
        }
        // Turns off Nagle's algorithm, so small packets leave without waiting for earlier ones to
        // be acknowledged.
        const int on = 1;
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The size before the insertion is the new index, so the first connection gets 0.
        const std::size_t index = clients_.size();
        const auto script = scripts_.find(index);
        // The peer takes its own copy of the script, so script_connection has no effect on an
        // index already accepted.
        clients_.push_back(std::make_unique<Client>(
            Client{std::move(socket),
                   FakeRealtimePeer(script != scripts_.end() ? script->second : default_script_),
                   {},
                   false}));
    }
}

void FakeRealtimeServer::read_from(Client& client) {
    std::array<std::uint8_t, 16384> buffer{};
    for (;;) {
        const ssize_t n = ::recv(client.socket.get(), buffer.data(), buffer.size(), 0);
        if (n > 0) {
            // On false the client closes at once, and flush skips closed clients, so answers
            // appended in the same call are not sent.
            if (!client.peer.receive({buffer.data(), static_cast<std::size_t>(n)}, client.out)) {
                client.closed = true;
                client.socket.reset();
                return;
            }
            continue;
        }
        // Nothing more to read for now; poll reports the socket again if data remains.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        // Reached when recv returns 0, the client's orderly end, or on any other error.
        client.closed = true;
        client.socket.reset();
        return;
    }
}

void FakeRealtimeServer::flush(Client& client) {
    std::size_t written = 0;
    while (!client.closed && written < client.out.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(client.socket.get(), client.out.data() + written,
                                 client.out.size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            client.closed = true;
            client.socket.reset();
        }
    }
    // Keeps what the socket did not take: if 60 of 100 bytes went out, 40 stay and make run ask
    // for POLLOUT.
    client.out.erase(client.out.begin(), client.out.begin() + static_cast<std::ptrdiff_t>(written));
}

void FakeRealtimeServer::script_connection(std::size_t index, PeerScript script) {
    const std::lock_guard lock(mutex_);
    scripts_[index] = std::move(script);
}

std::size_t FakeRealtimeServer::connection_count() const {
    const std::lock_guard lock(mutex_);
    return clients_.size();
}

// Returns a copy, so the test can examine it while the thread goes on recording. An index not yet
// accepted throws std::out_of_range.
PeerRecord FakeRealtimeServer::record(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return clients_.at(index)->peer.record();
}

// Gives 0 for a connection not yet accepted, so a test can ask repeatedly while it waits for one.
std::size_t FakeRealtimeServer::sends_received(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return index < clients_.size() ? clients_[index]->peer.record().sends.size() : 0;
}

std::size_t FakeRealtimeServer::acks_received(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return index < clients_.size() ? clients_[index]->peer.record().acks.size() : 0;
}

std::size_t FakeRealtimeServer::pings_received(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return index < clients_.size() ? clients_[index]->peer.record().pings : 0;
}

bool FakeRealtimeServer::handshaken(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return index < clients_.size() && clients_[index]->peer.handshaken();
}

SessionKeys FakeRealtimeServer::keys(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return clients_.at(index)->peer.keys();
}

// False also for an index not yet accepted, so false alone does not prove an open connection.
bool FakeRealtimeServer::closed(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return index < clients_.size() && clients_[index]->closed;
}

// Runs write on the caller's thread, with the lock keeping the peer and its output steady. The
// wake comes after the unlock, so the server thread does not wake up just to wait for the mutex.
// An index not yet accepted throws before anything is written.
template <class Write>
void FakeRealtimeServer::push(std::size_t index, Write write) {
    {
        const std::lock_guard lock(mutex_);
        Client& client = *clients_.at(index);
        write(client.peer, client.out);
    }
    wake();
}

void FakeRealtimeServer::push_message(std::size_t index, const OutgoingMessage& message) {
    push(index, [&](FakeRealtimePeer& peer, proto::Bytes& out) { peer.message(message, out); });
}

void FakeRealtimeServer::push_event(std::size_t index, const proto::EventPacket& event) {
    push(index, [&](FakeRealtimePeer& peer, proto::Bytes& out) { peer.event(event, out); });
}

void FakeRealtimeServer::push_stream(std::size_t index, const OutgoingMessage& message,
                                     std::vector<std::string> pieces) {
    push(index,
         [&](FakeRealtimePeer& peer, proto::Bytes& out) { peer.stream(message, pieces, out); });
}

// Sends the packet but leaves the socket open; drop is what closes it.
void FakeRealtimeServer::send_disconnect(std::size_t index, proto::ReasonCode reason) {
    push(index, [&](FakeRealtimePeer& peer, proto::Bytes& out) { peer.disconnect(reason, out); });
}

void FakeRealtimeServer::push_sendack(std::size_t index, std::uint32_t client_seq,
                                      std::uint64_t message_id, std::uint32_t message_seq,
                                      proto::ReasonCode reason) {
    push(index, [&](FakeRealtimePeer& peer, proto::Bytes& out) {
        peer.sendack(client_seq, message_id, message_seq, reason, out);
    });
}

void FakeRealtimeServer::drop(std::size_t index) {
    {
        const std::lock_guard lock(mutex_);
        Client& client = *clients_.at(index);
        client.closed = true;
        client.socket.reset();
        // Discards output that was not sent yet, so the client sees the connection end without it.
        client.out.clear();
    }
    // The thread may be sleeping in a poll that still lists this socket; waking it makes it
    // rebuild the list without the client.
    wake();
}

// Needs no wake, as there is nothing to send. Only answers stop; pushes to this connection still
// go out.
void FakeRealtimeServer::go_silent(std::size_t index) {
    const std::lock_guard lock(mutex_);
    clients_.at(index)->peer.go_silent();
}

}  // namespace qv::testing
