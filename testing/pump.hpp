// Polls a dispatcher until a condition holds or a real-time limit passes (for tests whose other
// side runs on another thread). True when the condition held.
#pragma once

#include <chrono>

#include "net/dispatcher.hpp"

namespace qv::testing {

template <class Condition>
bool pump_until(net::Dispatcher& dispatcher, Condition condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        dispatcher.poll(2);
    }
    return true;
}

// Polls for a while regardless, to show that something does not happen.
inline void pump_for(net::Dispatcher& dispatcher, std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        dispatcher.poll(2);
    }
}

}  // namespace qv::testing
