/*
 * Counts threads through tokens: creating one adds to the count, leaving or destroying it
 * subtracts, and the last to go wakes the waiters.
 */
#include "mirvok-core/threads/live_threads.hpp"

#include <utility>

namespace mirvok::core {

LiveThreads::Token::Token(std::shared_ptr<LiveThreads> count) : count_(std::move(count)) {
    if (count_) {
        std::lock_guard lock(count_->mutex_);
        ++count_->live_;
    }
}

LiveThreads::Token& LiveThreads::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        // Without this the count held so far would never be given back.
        leave();
        count_ = std::move(other.count_);
    }
    return *this;
}

void LiveThreads::Token::leave() {
    if (!count_) {
        return;
    }
    {
        std::lock_guard lock(count_->mutex_);
        if (--count_->live_ == 0) {
            count_->none_left_.notify_all();
        }
    }
    // Done after unlocking, since this may be the last reference and destroy the mutex.
    count_.reset();
}

std::size_t LiveThreads::count() const {
    std::lock_guard lock(mutex_);
    return live_;
}

bool LiveThreads::wait_until_none(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return none_left_.wait_until(lock, deadline, [this] { return live_ == 0; });
}

}  // namespace mirvok::core
