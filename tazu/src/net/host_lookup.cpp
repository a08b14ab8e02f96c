/*
 * Resolves a name on a thread of its own. start prepares the channel and an eventfd, run issues
 * the query and drives c-ares by polling its sockets, and on_addrinfo turns the result into text
 * addresses. Storing done_ hands those addresses to the thread that reads it, while the eventfd
 * signals the other way, letting the destructor interrupt the poll before it joins.
 */
#include "net/host_lookup.hpp"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace qv::net {

namespace {

// c-ares is initialised once per process and cleaned up when the library goes.
class AresLibrary {
  public:
    AresLibrary() : ok_(ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS) {}
    ~AresLibrary() {
        if (ok_) {
            ares_library_cleanup();
        }
    }
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

bool ares_ready() {
    // Initialisation of a local static is thread-safe and happens once, so a failed library start
    // is remembered and not retried.
    static AresLibrary library;
    return library.ok();
}

// Lives on the stack of run and only borrows the address list, so the channel must be gone before
// run returns.
struct Query {
    std::vector<std::string>* addresses;
    bool finished = false;
};

// c-ares calls this on failure and cancellation too, and finished is set in each case so that the
// loop in run ends. The result belongs to the callback, which frees it on both paths.
void on_addrinfo(void* arg, int status, int, ares_addrinfo* result) {
    auto* query = static_cast<Query*>(arg);
    query->finished = true;
    if (status != ARES_SUCCESS || result == nullptr) {
        if (result != nullptr) {
            ares_freeaddrinfo(result);
        }
        return;
    }
    for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
        if (node->ai_family != AF_INET || node->ai_addrlen < sizeof(sockaddr_in)) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            query->addresses->emplace_back(text);
        }
    }
    ares_freeaddrinfo(result);
}

}  // namespace

struct HostLookup::Channel {
    ares_channel channel = nullptr;
    std::string host;
    ~Channel() {
        if (channel != nullptr) {
            ares_destroy(channel);  // completes a query still running as cancelled
        }
    }
};

std::unique_ptr<HostLookup> HostLookup::start(const std::string& host, const std::string& servers) {
    if (!ares_ready()) {
        return nullptr;
    }
    auto channel = std::make_unique<Channel>();
    channel->host = host;
    ares_options options{};
    if (ares_init_options(&channel->channel, &options, 0) != ARES_SUCCESS) {
        // Keeps the destructor of Channel from destroying a channel that was never made.
        channel->channel = nullptr;
        return nullptr;
    }
    if (!servers.empty() &&
        ares_set_servers_ports_csv(channel->channel, servers.c_str()) != ARES_SUCCESS) {
        return nullptr;
    }
    const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) {
        return nullptr;
    }
    std::unique_ptr<HostLookup> lookup(new HostLookup(std::move(channel), wake_fd));
    // Started last, when the members run uses are in place. The raw pointer stays valid because
    // the destructor joins the thread.
    lookup->thread_ = std::thread([raw = lookup.get()] { raw->run(); });
    return lookup;
}

HostLookup::HostLookup(std::unique_ptr<Channel> channel, int wake_fd)
    : channel_(std::move(channel)), wake_fd_(wake_fd) {}

HostLookup::~HostLookup() {
    if (thread_.joinable()) {
        // An eventfd takes writes of exactly 8 bytes. Nothing reads the counter back, so the
        // wake-up is not lost if it comes before the thread reaches poll.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
        thread_.join();
    }
    // Closed only after the join, because the thread polls this descriptor.
    close(wake_fd_);
}

std::vector<std::string> HostLookup::take_addresses() {
    // Called before done(), this would block until the lookup ends.
    if (thread_.joinable()) {
        thread_.join();
    }
    return std::move(addresses_);
}

// Runs on the lookup's thread: the channel and `addresses_` are its own until done_ is set.
void HostLookup::run() {
    Query query{&addresses_};
    ares_addrinfo_hints hints{};
    hints.ai_flags = ARES_AI_ADDRCONFIG;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = 0;
    // The callback may already run inside this call, in which case the loop below is never
    // entered.
    ares_getaddrinfo(channel_->channel, channel_->host.c_str(), nullptr, &hints, on_addrinfo,
                     &query);

    while (!query.finished) {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        // Asked anew each round, since c-ares opens and closes sockets as the query proceeds.
        const int mask = ares_getsock(channel_->channel, sockets, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM + 1];
        nfds_t count = 0;
        fds[count++] = {wake_fd_, POLLIN, 0};
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            events |= ARES_GETSOCK_READABLE(mask, i) ? POLLIN : 0;
            events |= ARES_GETSOCK_WRITABLE(mask, i) ? POLLOUT : 0;
            if (events != 0) {
                fds[count++] = {sockets[i], events, 0};
            }
        }
        timeval tv{};
        // No pending time-out gives null and an unlimited poll; 1 s and 500000 us give 1500 ms.
        const timeval* wait = ares_timeout(channel_->channel, nullptr, &tv);
        const int timeout_ms =
            wait == nullptr ? -1 : static_cast<int>(wait->tv_sec * 1000 + wait->tv_usec / 1000);
        const int ready = poll(fds, count, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            break;  // the owner is going; the channel's destruction cancels the query
        }
        if (ready == 0) {
            ares_process_fd(channel_->channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs
            continue;
        }
        for (nfds_t i = 1; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            // Errors and hang-ups are passed on as readable, so that c-ares reads the socket and
            // finds the failure itself.
            const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (fds[i].revents & POLLOUT) != 0;
            ares_process_fd(channel_->channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                            writable ? fds[i].fd : ARES_SOCKET_BAD);
        }
    }
    // Destroying the channel may still call on_addrinfo, which uses query and addresses_, so it
    // must happen while query exists and before done_ is set.
    channel_.reset();
    done_.store(true, std::memory_order_release);
}

}  // namespace qv::net
