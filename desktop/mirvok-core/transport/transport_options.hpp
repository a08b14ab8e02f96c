// The timing of a connection attempt, in one place so that tests can scale it down.
#pragma once

#include <chrono>

namespace mirvok::core::transport {

struct TransportOptions {
    // A candidate's attempt starts this much times its index after the race began.
    std::chrono::milliseconds stagger{150};
    // The whole procedure of one line: resolve, connect, TLS, WebSocket handshake.
    std::chrono::milliseconds attempt_limit{5000};
    // From the pump's start to the first server data (pings and empty messages do not count).
    std::chrono::milliseconds first_read_limit{5000};
    // From the pump's start to the look at whether the session was established.
    std::chrono::milliseconds session_limit{5000};
};

}  // namespace mirvok::core::transport
