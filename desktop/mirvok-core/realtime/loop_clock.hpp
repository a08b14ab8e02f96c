// The clock of the real-time loop: every deadline, time-out and pause of the loop reads or waits
// on it, so that tests can move time themselves. `steady_loop_clock` is the monotonic clock of
// the process; it lives until the process ends and may be shared by any number of loops.
#pragma once

#include <chrono>

namespace mirvok::core::realtime {

using LoopInstant = std::chrono::steady_clock::time_point;
using LoopDuration = std::chrono::steady_clock::duration;

class LoopClock {
  public:
    virtual ~LoopClock() = default;
    virtual LoopInstant now() const = 0;
    // Pauses the calling thread for `span` as this clock counts it.
    virtual void sleep_for(LoopDuration span) = 0;
};

LoopClock& steady_loop_clock();

}  // namespace mirvok::core::realtime
