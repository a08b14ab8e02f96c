/*
 * Provides the loop's real clock: `steady_loop_clock` returns one shared object, created on first
 * call, that reads the monotonic clock and really sleeps.
 */
#include "mirvok-core/realtime/loop_clock.hpp"

#include <thread>

namespace mirvok::core::realtime {

namespace {

class SteadyLoopClock final : public LoopClock {
  public:
    LoopInstant now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(LoopDuration span) override { std::this_thread::sleep_for(span); }
};

}  // namespace

LoopClock& steady_loop_clock() {
    static SteadyLoopClock clock;
    return clock;
}

}  // namespace mirvok::core::realtime
