// What the transport tests share: the test CA that wss clients trust through SSL_CERT_FILE
// (made once per program, before any connection), scaled timings, a name for the loopback peers
// that is not loopback by its text, and a driver that polls a HostTransport as libtazu.so does,
// keeping every code it saw with its time.
#pragma once

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "mirvok-core/transport/host_transport.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::core::transport {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using mirvok::testing::trusted_test_ca;

// Every limit a tenth of the real one, for the cases whose point is not the exact figure.
inline TransportOptions scaled() {
    return {
        .stagger = 15ms, .attempt_limit = 500ms, .first_read_limit = 500ms, .session_limit = 500ms};
}

// The machine's own host name when the system resolver gives 127.0.0.1 for it (as /etc/hosts
// lists it) and its text is not loopback; empty otherwise. Lines to it reach the loopback peers
// as lines to a real host would.
inline std::string loopback_alias() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || is_loopback_host(name)) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) {
        return {};
    }
    bool loopback = found != nullptr;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
        loopback = loopback && ntohl(address->sin_addr.s_addr) == INADDR_LOOPBACK;
    }
    ::freeaddrinfo(found);
    return loopback ? std::string(name) : std::string();
}

inline constexpr const char* kNoAliasText =
    "needs a host name that is not loopback but resolves to 127.0.0.1 (the machine's own name in "
    "/etc/hosts)";

struct Polled {
    std::int32_t code = 0;
    std::vector<std::uint8_t> bytes;
    Clock::time_point at;
};

class Driver {
  public:
    explicit Driver(HostTransport& transport) : transport_(transport) {}

    // Polls until `stop(last)` holds for a code other than 0, or `limit` passes; returns what
    // was seen (without the zeros).
    template <class Stop>
    std::vector<Polled> poll_until(Stop stop, std::chrono::milliseconds limit = 3s) {
        std::vector<Polled> seen;
        const auto end = Clock::now() + limit;
        std::vector<std::uint8_t> buffer(16384);
        while (Clock::now() < end) {
            const std::int32_t code = transport_.poll_read(buffer.data(), 16384);
            if (code == 0) {
                std::this_thread::sleep_for(200us);
                continue;
            }
            Polled polled{code, {}, Clock::now()};
            if (code > 1) {
                polled.bytes.assign(buffer.begin(), buffer.begin() + (code - 1));
            }
            seen.push_back(std::move(polled));
            if (stop(seen.back())) {
                break;
            }
        }
        return seen;
    }

    // Until the connection is up or the attempt ended: the code that ended the wait.
    std::int32_t outcome(std::chrono::milliseconds limit = 3s) {
        const auto seen =
            poll_until([](const Polled& p) { return p.code == 1 || p.code == -1; }, limit);
        return seen.empty() ? 0 : seen.back().code;
    }

    // Until -1, which must come within `limit`.
    std::vector<Polled> until_end(std::chrono::milliseconds limit = 3s) {
        return poll_until([](const Polled& p) { return p.code == -1; }, limit);
    }

  private:
    HostTransport& transport_;
};

inline bool ended_with_minus_one(const std::vector<Polled>& seen) {
    return !seen.empty() && seen.back().code == -1;
}

}  // namespace mirvok::core::transport
