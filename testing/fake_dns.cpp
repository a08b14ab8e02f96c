/*
 * Answers DNS queries over UDP from a thread that sleeps in poll until a datagram arrives or the
 * stop eventfd becomes readable. Each datagram passes from serve to answer, which parses the
 * question, looks the name up and builds the reply that serve sends back. The name table is shared
 * with callers of add, so both sides take mutex_, while the silent flag and the query counter are
 * atomics.
 */
#include "testing/fake_dns.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace qv::testing {

namespace {

constexpr std::size_t kHeader = 12;
constexpr std::uint16_t kTypeA = 1;

// Network byte order, high byte first: the bytes 0x00 0x1C read as 28.
std::uint16_t read16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

}  // namespace

FakeDns::FakeDns() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    // The port stays 0, so bind picks a free one and getsockname then writes it back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (socket_ < 0 || stop_fd_ < 0 ||
        bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        throw std::runtime_error("fake dns: cannot bind");
    }
    port_ = ntohs(addr.sin_port);
    // Started last because serve uses both descriptors from its first step.
    thread_ = std::thread([this] { serve(); });
}

FakeDns::~FakeDns() {
    const std::uint64_t one = 1;
    // Makes stop_fd_ readable, the one thing that ends a poll without a timeout when no query
    // comes.
    [[maybe_unused]] const ssize_t n = write(stop_fd_, &one, sizeof one);
    // Joined before the closes, so serve never polls a closed descriptor.
    thread_.join();
    close(socket_);
    close(stop_fd_);
}

void FakeDns::add(const std::string& name, std::vector<std::string> ipv4_addresses) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier list for the name. The key is compared with the lower-cased, dot-joined
    // name that answer builds, so it matches only in lower case and without a trailing dot.
    names_[name] = std::move(ipv4_addresses);
}

std::string FakeDns::servers() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void FakeDns::serve() {
    for (;;) {
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {socket_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || (fds[0].revents & POLLIN) != 0) {
            return;
        }
        unsigned char query[512];
        sockaddr_in peer{};
        socklen_t peer_length = sizeof peer;
        const ssize_t n = recvfrom(socket_, query, sizeof query, 0,
                                   reinterpret_cast<sockaddr*>(&peer), &peer_length);
        // The signed comparison also catches the -1 of a failed recvfrom.
        if (n < static_cast<ssize_t>(kHeader)) {
            continue;
        }
        // Counted before the silent check and before parsing, so ignored and unreadable queries
        // count too.
        ++queries_;
        if (silent_) {
            continue;
        }
        const std::vector<unsigned char> reply = answer(query, static_cast<std::size_t>(n));
        if (!reply.empty()) {
            sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer),
                   peer_length);
        }
    }
}

// Reads the one question and answers it; empty for a query it cannot read.
std::vector<unsigned char> FakeDns::answer(const unsigned char* query, std::size_t size) {
    std::string name;
    std::size_t at = kHeader;
    while (at < size && query[at] != 0) {
        const std::size_t label = query[at++];
        // A label holds at most 63 bytes. The limit also turns away compression pointers, whose
        // first byte is at least 0xC0.
        if (label > 63 || at + label > size) {
            return {};
        }
        if (!name.empty()) {
            name += '.';
        }
        for (std::size_t i = 0; i < label; ++i) {
            // DNS names compare without regard to case, so the lookup key is lower-cased; the
            // reply still echoes the question as it was sent.
            name += static_cast<char>(std::tolower(query[at + i]));
        }
        at += label;
    }
    // For "a.b" the labels fill bytes 12 to 15, the zero label is at 16, and the question ends at
    // 21; a shorter datagram is refused before the type is read.
    if (at + 5 > size) {
        return {};
    }
    const std::size_t question_end = at + 5;  // the zero label, type and class
    const std::uint16_t type = read16(query + at + 1);

    std::vector<std::string> addresses;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = names_.find(name); it != names_.end()) {
            known = true;
            addresses = it->second;
        }
    }
    // A known name asked for another type stays known, so it gets a success reply with no answers.
    if (type != kTypeA) {
        addresses.clear();
    }

    // Copying from the start keeps the query's id and question; whatever followed the question is
    // left out.
    std::vector<unsigned char> reply(query, query + question_end);
    reply[2] = 0x81;                                             // response, recursion desired
    reply[3] = static_cast<unsigned char>(known ? 0x80 : 0x83);  // recursion available; NXDOMAIN
    reply[4] = 0;
    reply[5] = 1;  // one question
    reply[6] = static_cast<unsigned char>(addresses.size() >> 8);
    reply[7] = static_cast<unsigned char>(addresses.size());
    // Zeroes the authority and additional counts, since a record the query carried there was cut
    // off above.
    for (int i = 8; i < 12; ++i) {
        reply[static_cast<std::size_t>(i)] = 0;
    }
    for (const std::string& address : addresses) {
        in_addr ip{};
        inet_pton(AF_INET, address.c_str(), &ip);
        // The two top bits mark a compression pointer and the rest is offset 12, where the
        // question's name starts.
        put16(reply, 0xC00C);  // the name of the question
        put16(reply, kTypeA);
        put16(reply, 1);  // class IN
        // The time to live is 32 bits wide, written as a high half of 0 and a low half of 60.
        put16(reply, 0);
        put16(reply, 60);  // time to live
        put16(reply, 4);
        // inet_pton stores the address in network order already, so its bytes are copied as they
        // lie.
        const auto* b = reinterpret_cast<const unsigned char*>(&ip.s_addr);
        reply.insert(reply.end(), b, b + 4);
    }
    return reply;
}

}  // namespace qv::testing
