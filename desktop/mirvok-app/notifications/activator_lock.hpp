// The toast activator's claim on the session: "MIRVOK.Windows.ToastActivator" in the runtime
// directory, flock'ed while this process serves notifications. Held by another process of the
// session, or not creatable, there is no claim and no notification service. Released with the
// value.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mirvok::app {

inline constexpr std::string_view kActivatorLockName = "MIRVOK.Windows.ToastActivator";

class ActivatorLock {
  public:
    static std::optional<ActivatorLock> acquire(const std::filesystem::path& runtime_dir);
    ActivatorLock(ActivatorLock&& other) noexcept;
    ActivatorLock& operator=(ActivatorLock&&) = delete;
    ActivatorLock(const ActivatorLock&) = delete;
    ~ActivatorLock();

  private:
    explicit ActivatorLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace mirvok::app
