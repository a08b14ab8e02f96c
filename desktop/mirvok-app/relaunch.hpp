// One running instance per data location. The first start takes an exclusive flock on
// "<runtime dir>/<name>.lock" and listens on "<runtime dir>/<name>.sock"; a later start finds the
// lock taken, connects, sends one byte and ends. The first instance's watcher thread
// ("mirvok-relaunch") accepts each connection from a peer of our own uid, puts one wake-up into
// a capacity-1 channel (a burst collapses into one) and bumps an eventfd that the UI thread
// watches. Every descriptor is close-on-exec, so a program we start never keeps the claim; the
// lock file is never deleted (deleting it would let two starts lock two different files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "mirvok-core/channel.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::app {

inline constexpr std::string_view kRelaunchNamePrefix = "MIRVOK.Windows.Relaunch.";
inline constexpr std::string_view kPortableProfileMissingText = "portable profile is missing";
inline constexpr std::string_view kRelaunchThreadName = "mirvok-relaunch";

// FNV-1a, 64 bits, over the bytes.
std::uint64_t fnv1a_64(std::string_view bytes);

// The data root as hashed: resolved to its canonical path when that works (else unchanged),
// ill-formed UTF-8 replaced, then fully Unicode lower-cased.
std::string normalise_data_root(const std::string& root);

// "MIRVOK.Windows.Relaunch." + "installed" or "unregistered" + "." + 16 lower-case hex digits of
// the normalised root's hash.
std::string relaunch_name(bool installed, const std::string& root);

// The root that names the data location: the data home (or "" without one) when installed, the
// portable data directory otherwise ("portable profile is missing" without one).
expected<std::string, std::string> relaunch_data_root(
    bool installed, const std::optional<std::filesystem::path>& data_home,
    const std::optional<std::filesystem::path>& portable_directory);

// $XDG_RUNTIME_DIR when absolute, else /tmp/mirvok-<uid> (created 0700). Either must be a real
// directory of our own uid that no one else may enter.
expected<std::filesystem::path, std::string> relaunch_runtime_directory(
    const std::optional<std::string>& xdg_runtime_dir);

struct WakeUp {};

// The claim of the first instance: lock, listening socket, watcher thread. `release` (also run by
// the destructor) stops and joins the watcher, removes the socket and closes the lock.
class RelaunchGuard {
  public:
    ~RelaunchGuard();
    RelaunchGuard(const RelaunchGuard&) = delete;
    RelaunchGuard& operator=(const RelaunchGuard&) = delete;

    // Readable whenever a wake-up was queued; the UI thread reads it to zero and then drains the
    // channel. Valid until `release`.
    int wake_fd() const { return wake_fd_; }
    void release();

  private:
    friend struct RelaunchGuardFactory;
    RelaunchGuard() = default;

    int lock_fd_ = -1;
    int listen_fd_ = -1;
    int stop_fd_ = -1;
    int wake_fd_ = -1;
    std::filesystem::path socket_path_;
    std::thread watcher_;
};

struct RelaunchSignalled {};
struct RelaunchAcquired {
    std::unique_ptr<RelaunchGuard> guard;
    core::Receiver<WakeUp> wakes;
};
using RelaunchOutcome = std::variant<RelaunchSignalled, RelaunchAcquired>;

// Signals the instance that holds `name` in `runtime_dir`, or becomes it. While the lock is held
// but nobody listens yet (a first instance starting), retries for up to two seconds; if the lock
// frees meanwhile this start becomes the first. Fails with the OS error's text, or when the
// listening instance runs under another uid.
expected<RelaunchOutcome, std::string> acquire_relaunch_event(
    const std::filesystem::path& runtime_dir, std::string_view name);

}  // namespace mirvok::app
