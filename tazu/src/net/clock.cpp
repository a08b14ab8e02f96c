/*
 * Supplies the default Clock by reading std::chrono::steady_clock as nanoseconds, through one
 * function-local static built on first use and shared by its callers.
 */
#include "net/clock.hpp"

#include <chrono>

namespace qv::net {

namespace {

class SteadyClock final : public Clock {
  public:
    std::int64_t now_ns() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

const Clock& steady_clock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace qv::net
