// A clock for the real-time loop that moves only when a test says so. A pause of the loop
// sleeps for real, but briefly, and moves nothing: time passes only through `advance`, from any
// thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "mirvok-core/realtime/loop_clock.hpp"

namespace mirvok::testing {

class VirtualLoopClock final : public core::realtime::LoopClock {
  public:
    core::realtime::LoopInstant now() const override {
        return core::realtime::LoopInstant(
            core::realtime::LoopDuration(offset_.load(std::memory_order_acquire)));
    }
    void sleep_for(core::realtime::LoopDuration span) override {
        std::this_thread::sleep_for(
            std::min<core::realtime::LoopDuration>(span, std::chrono::milliseconds(5)));
    }
    void advance(core::realtime::LoopDuration span) {
        offset_.fetch_add(span.count(), std::memory_order_acq_rel);
    }

  private:
    // Starts well away from the clock's epoch, so that "now minus a time-out" stays valid.
    std::atomic<core::realtime::LoopDuration::rep> offset_{
        std::chrono::duration_cast<core::realtime::LoopDuration>(std::chrono::hours(1)).count()};
};

}  // namespace mirvok::testing
