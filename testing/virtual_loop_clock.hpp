// A clock for the real-time loop that moves only when a test says so. A pause of the loop
// sleeps for real, but briefly, and moves nothing: time passes only through `advance`, from any
// thread.
//
// Held (`hold_pauses`), a pause lasts until the test ends one (`end_one_pause`), or at most
// `kHeldPauseLimit`, so that a test sees what the loop does without pausing; `pausing()` tells
// whether the loop waits in one.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "mirvok-core/realtime/loop_clock.hpp"

namespace mirvok::testing {

class VirtualLoopClock final : public core::realtime::LoopClock {
  public:
    core::realtime::LoopInstant now() const override {
        return core::realtime::LoopInstant(
            core::realtime::LoopDuration(offset_.load(std::memory_order_acquire)));
    }
    static constexpr std::chrono::seconds kHeldPauseLimit{5};

    void sleep_for(core::realtime::LoopDuration span) override {
        std::unique_lock lock(mutex_);
        if (held_) {
            ++pausing_;
            changed_.wait_for(lock, kHeldPauseLimit, [&] { return !held_ || ends_ > 0; });
            ends_ -= ends_ > 0 ? 1 : 0;
            --pausing_;
            return;
        }
        lock.unlock();
        std::this_thread::sleep_for(
            std::min<core::realtime::LoopDuration>(span, std::chrono::milliseconds(5)));
    }
    void hold_pauses(bool held) {
        const std::lock_guard lock(mutex_);
        held_ = held;
        ends_ = 0;
        changed_.notify_all();
    }
    void end_one_pause() {
        const std::lock_guard lock(mutex_);
        ++ends_;
        changed_.notify_all();
    }
    bool pausing() const {
        const std::lock_guard lock(mutex_);
        return pausing_ > 0 && ends_ == 0;
    }
    void advance(core::realtime::LoopDuration span) {
        offset_.fetch_add(span.count(), std::memory_order_acq_rel);
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int ends_ = 0;     // pauses the test let end that have not ended yet
    int pausing_ = 0;  // pauses under way
    // Starts well away from the clock's epoch, so that "now minus a time-out" stays valid.
    std::atomic<core::realtime::LoopDuration::rep> offset_{
        std::chrono::duration_cast<core::realtime::LoopDuration>(std::chrono::hours(1)).count()};
};

}  // namespace mirvok::testing
