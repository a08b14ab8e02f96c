// A clock that moves only when a test says so; starts at an arbitrary non-zero reading.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/clock.hpp"

namespace qv::testing {

class VirtualClock final : public net::Clock {
  public:
    std::int64_t now_ns() const override { return now_ns_.load(std::memory_order_relaxed); }
    void advance_ms(std::int64_t ms) {
        now_ns_.fetch_add(ms * 1'000'000, std::memory_order_relaxed);
    }

  private:
    std::atomic<std::int64_t> now_ns_{1'000'000'000};
};

}  // namespace qv::testing
