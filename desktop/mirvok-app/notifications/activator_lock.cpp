/*
 * Takes a non-blocking exclusive flock on a file in the runtime directory and keeps the descriptor
 * in a value, so closing that descriptor ends the claim.
 */
#include "mirvok-app/notifications/activator_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace mirvok::app {

std::optional<ActivatorLock> ActivatorLock::acquire(const std::filesystem::path& runtime_dir) {
    const std::filesystem::path path = runtime_dir / kActivatorLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return ActivatorLock(fd);
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
ActivatorLock::ActivatorLock(ActivatorLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ActivatorLock::~ActivatorLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace mirvok::app
