// Timers and I/O completions driven by polling: nothing runs except inside `poll`, on the thread
// that calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qv::net {

// Never 0: callers keep 0 for "no timer".
using TimerId = std::uint64_t;

class Dispatcher {
  public:
    virtual ~Dispatcher() = default;

    // Runs `callback` once, inside a later `poll`, when `delay_ms` has passed. Ids are never
    // reused by one dispatcher.
    virtual TimerId schedule(std::int64_t delay_ms, std::function<void()> callback) = 0;
    // Removes a timer that has not run yet; gives how many were removed (0 or 1).
    virtual std::size_t cancel(TimerId id) = 0;
    // Runs due timers and I/O completions, waiting at most `timeout_ms` (negative: until
    // something happens) for them. True when anything ran.
    virtual bool poll(std::int32_t timeout_ms) = 0;
};

}  // namespace qv::net
