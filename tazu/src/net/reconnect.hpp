// Schedules the next connection attempt after a failure, with exponential back-off and jitter.
//
// The n-th attempt since the last reset waits base × factor^n capped at max (the first one
// min(base, max)), scaled by a random factor within ±jitter; with the defaults 800-1,199 ms,
// then 1,600-2,399 ms and so on up to 48,000-71,999 ms. `max_attempts` 0 means no limit.
// Destroying it cancels a scheduled attempt without running it.
#pragma once

#include <cstdint>
#include <functional>

#include "net/dispatcher.hpp"

namespace qv::net {

// A double in [0, 1).
using RandomSource = std::function<double()>;

// One mt19937_64 per thread, seeded on first use with 32 bits from the OS random device.
double default_random_source();

struct BackoffSettings {
    std::int64_t base_ms = 1000;
    std::int64_t max_ms = 60000;
    double factor = 2.0;
    double jitter = 0.2;
    std::int32_t max_attempts = 0;
};

class Reconnect {
  public:
    Reconnect(Dispatcher& dispatcher, BackoffSettings settings, RandomSource random_source = {});
    ~Reconnect();
    Reconnect(const Reconnect&) = delete;
    Reconnect& operator=(const Reconnect&) = delete;

    // Runs `attempt` after the next delay; false (and `on_give_up`) once the limit is reached.
    bool schedule(std::function<void()> attempt);
    void cancel();
    // After a successful handshake: the count starts again and a scheduled attempt is dropped.
    void reset();

    void set_on_give_up(std::function<void()> on_give_up) { on_give_up_ = std::move(on_give_up); }
    std::int64_t last_delay_ms() const { return last_delay_ms_; }
    bool scheduled() const { return timer_ != 0; }

  private:
    std::int64_t cap_ms() const;

    Dispatcher& dispatcher_;
    BackoffSettings settings_;
    RandomSource random_source_;
    std::function<void()> on_give_up_;
    std::int32_t attempts_ = 0;
    TimerId timer_ = 0;
    std::int64_t last_delay_ms_ = 0;
};

}  // namespace qv::net
