// Monotonic time source of the dispatcher's timers, replaceable so that tests can move time by
// hand. Readings are nanoseconds on an arbitrary but fixed origin and never go backwards.
#pragma once

#include <cstdint>

namespace qv::net {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t now_ns() const = 0;
};

// The process-wide steady clock; lives for the whole run.
const Clock& steady_clock();

}  // namespace qv::net
