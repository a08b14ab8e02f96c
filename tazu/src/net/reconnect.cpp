#include "net/reconnect.hpp"

#include <algorithm>
#include <random>

namespace qv::net {

double default_random_source() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // The top 53 bits fill a double's mantissa exactly.
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

Reconnect::Reconnect(Dispatcher& dispatcher, BackoffSettings settings, RandomSource random_source)
    : dispatcher_(dispatcher),
      settings_(settings),
      random_source_(random_source ? std::move(random_source)
                                   : RandomSource(default_random_source)) {}

Reconnect::~Reconnect() {
    cancel();
}

std::int64_t Reconnect::cap_ms() const {
    if (attempts_ == 0) {
        return std::min(settings_.max_ms, settings_.base_ms);
    }
    const auto max = static_cast<double>(settings_.max_ms);
    double product = static_cast<double>(settings_.base_ms);
    for (std::int32_t i = 0; i < attempts_; ++i) {
        product *= settings_.factor;
        if (product >= max) {
            return settings_.max_ms;
        }
    }
    return static_cast<std::int64_t>(std::min(max, product));
}

bool Reconnect::schedule(std::function<void()> attempt) {
    if (settings_.max_attempts > 0 && attempts_ >= settings_.max_attempts) {
        if (on_give_up_) {
            on_give_up_();
        }
        return false;
    }
    const double r = random_source_();
    const double scaled =
        ((2.0 * r - 1.0) * settings_.jitter + 1.0) * static_cast<double>(cap_ms());
    const std::int64_t delay = static_cast<std::int64_t>(std::max(0.0, scaled));
    last_delay_ms_ = delay;
    ++attempts_;
    cancel();
    timer_ = dispatcher_.schedule(delay, [this, attempt = std::move(attempt)] {
        timer_ = 0;
        attempt();
    });
    return true;
}

void Reconnect::cancel() {
    if (timer_ != 0) {
        dispatcher_.cancel(timer_);
        timer_ = 0;
    }
}

void Reconnect::reset() {
    attempts_ = 0;
    cancel();
}

}  // namespace qv::net
