// Waiting on a condition with a deadline: `wait_until` asks `condition` until it holds or
// `deadline` has passed, pausing `poll` between asks; it answers whether the condition held. A
// condition that comes early costs nothing more, so deadlines are generous (a loaded machine is
// slow).
#pragma once

#include <chrono>
#include <thread>

namespace mirvok::testing {

template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds deadline,
                std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
}

}  // namespace mirvok::testing
