/*
 * Uses an eventfd's counter as a flag: `ring` adds one and `drain` reads it back to zero, both
 * under the lock that also guards `armed_`.
 */
#include "mirvok-core/transport/doorbell.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace mirvok::core::transport {

std::shared_ptr<Doorbell> Doorbell::create() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::shared_ptr<Doorbell>(new Doorbell(fd));
}

Doorbell::~Doorbell() {
    ::close(fd_);
}

Wake Doorbell::arm() {
    const std::lock_guard lock(mutex_);
    if (armed_) {
        return {};
    }
    drain();
    armed_ = true;
    // The strong reference keeps the descriptor open for as long as the wake-up exists.
    return [self = shared_from_this()] { self->ring(); };
}

void Doorbell::disarm() {
    const std::lock_guard lock(mutex_);
    drain();
    armed_ = false;
}

void Doorbell::ring() {
    const std::lock_guard lock(mutex_);
    armed_ = false;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void Doorbell::drain() {
    std::uint64_t count = 0;
    // One read clears several rings; on a zero counter it fails at once instead of blocking.
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

}  // namespace mirvok::core::transport
