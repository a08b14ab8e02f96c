// A loop clock whose sleeps return at once: each sleep is recorded and moves the reading on by
// its span; between sleeps the reading follows the steady clock, so the time a real exchange
// takes still counts. Every reading is recorded too. Safe to share between threads.
#pragma once

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "mirvok-core/realtime/loop_clock.hpp"

namespace mirvok::testing {

class RecordingLoopClock final : public core::realtime::LoopClock {
  public:
    core::realtime::LoopInstant now() const override {
        std::lock_guard lock(mutex_);
        readings_.push_back(std::chrono::steady_clock::now() + slept_);
        return readings_.back();
    }
    void sleep_for(core::realtime::LoopDuration span) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(span);
        slept_ += span;
    }
    // Every sleep so far, and forgets them.
    std::vector<core::realtime::LoopDuration> take_sleeps() {
        std::lock_guard lock(mutex_);
        return std::exchange(sleeps_, {});
    }

    // Every reading so far, and forgets them.
    std::vector<core::realtime::LoopInstant> take_readings() {
        std::lock_guard lock(mutex_);
        return std::exchange(readings_, {});
    }

  private:
    mutable std::mutex mutex_;
    mutable std::vector<core::realtime::LoopInstant> readings_;
    core::realtime::LoopDuration slept_{0};
    std::vector<core::realtime::LoopDuration> sleeps_;
};

}  // namespace mirvok::testing
