/*
 * Lets one process per name become the first instance and lets later starts wake it.
 * acquire_relaunch_event alternates between trying the lock and connecting to the socket until one
 * of them settles the outcome or the time is up. The winner goes through become_first, which puts
 * the lock, the socket and two eventfds into a RelaunchGuard and starts the watcher thread. That
 * thread feeds the receiver returned beside the guard and ends when release writes to stop_fd_.
 */
#include "mirvok-app/relaunch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "mirvok/utf8.hpp"

namespace mirvok::app {
namespace {

constexpr auto kConnectPatience = std::chrono::seconds(2);
constexpr auto kConnectRetryPause = std::chrono::milliseconds(20);

std::string os_error(int code) {
    return std::system_category().message(code);
}

// Resetting to -1 lets release run by hand and again from the destructor without closing a number
// that has been reused since.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The path must fit together with its terminating zero. sun_path has 108 bytes on Linux, so 107
// bytes pass and 108 are refused instead of being cut short.
bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

std::optional<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

// Runs on the watcher thread until stop_fd is readable, the listening socket reports an error or
// poll fails. The descriptors belong to the guard, which joins this thread before closing them.
void run_relaunch_watcher(core::Sender<WakeUp> wakes, int stop_fd, int listen_fd, int wake_fd) {
    const uid_t own_uid = ::getuid();
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {listen_fd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0 || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return;
        }
        if ((fds[1].revents & POLLIN) == 0) {
            continue;
        }
        // The peer's byte is never read: the connection itself is the signal.
        for (;;) {
            // The listening socket is non-blocking, so an empty backlog makes this fail and
            // control returns to poll.
            const int peer = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0) {
                break;
            }
            const auto uid = peer_uid(peer);
            ::close(peer);
            // A failed lookup gives an empty optional, which is unequal to any uid, so that peer
            // is turned away too.
            if (uid != own_uid) {
                continue;
            }
            // The channel is filled before the eventfd is bumped, so a reader woken by the
            // descriptor finds the wake-up there. When one is already queued, try_send fails and
            // no further bump is needed.
            if (wakes.try_send(WakeUp{})) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const auto written = ::write(wake_fd, &one, sizeof one);
            }
        }
    }
}

}  // namespace

// Builds the guard of a first instance; reached only from this file.
struct RelaunchGuardFactory {
    static expected<RelaunchAcquired, std::string> become_first(
        int lock_fd, const std::filesystem::path& socket_path);
};

std::uint64_t fnv1a_64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : bytes) {
        // Xor before multiply is what makes this FNV-1a and not FNV-1; swapping them would change
        // the names built from the hash. The unsigned product wraps modulo 2 to the 64th.
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string normalise_data_root(const std::string& root) {
    std::error_code error;
    std::string resolved = root;
    if (!root.empty()) {
        // canonical resolves symbolic links and needs an existing path, so two routes to one
        // directory give the same name. After the lower-casing below, /srv/Data and /srv/data also
        // share one.
        auto canonical = std::filesystem::canonical(root, error);
        if (!error) {
            resolved = canonical.string();
        }
    }
    return QString::fromUtf8(utf8::sanitize(resolved)).toLower().toStdString();
}

std::string relaunch_name(bool installed, const std::string& root) {
    return fmt::format("{}{}.{:016x}", kRelaunchNamePrefix,
                       installed ? "installed" : "unregistered",
                       fnv1a_64(normalise_data_root(root)));
}

expected<std::string, std::string> relaunch_data_root(
    bool installed, const std::optional<std::filesystem::path>& data_home,
    const std::optional<std::filesystem::path>& portable_directory) {
    if (installed) {
        // An installed copy without a data home is no error: it gets the empty root, for which
        // normalise_data_root skips the path lookup.
        return data_home ? data_home->string() : std::string();
    }
    if (!portable_directory) {
        return unexpected(std::string(kPortableProfileMissingText));
    }
    return portable_directory->string();
}

expected<std::filesystem::path, std::string> relaunch_runtime_directory(
    const std::optional<std::string>& xdg_runtime_dir) {
    std::filesystem::path directory;
    if (xdg_runtime_dir && !xdg_runtime_dir->empty() && xdg_runtime_dir->front() == '/') {
        directory = *xdg_runtime_dir;
    } else {
        directory = fmt::format("/tmp/mirvok-{}", ::getuid());
        // A folder that exists already is accepted here, since an earlier run may have made it;
        // the checks below decide whether it will do.
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            return unexpected(fmt::format("{}: {}", directory.string(), os_error(errno)));
        }
    }
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link put in place of the /tmp folder fails the
    // directory test.
    if (::lstat(directory.c_str(), &info) != 0) {
        return unexpected(fmt::format("{}: {}", directory.string(), os_error(errno)));
    }
    // Another user's folder, or one others may enter, would let them take or fake our claim.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return unexpected(
            fmt::format("{}: runtime directory is not private to this user", directory.string()));
    }
    return directory;
}

expected<RelaunchAcquired, std::string> RelaunchGuardFactory::become_first(
    int lock_fd, const std::filesystem::path& socket_path) {
    std::unique_ptr<RelaunchGuard> guard(new RelaunchGuard());
    // From here the guard owns the lock descriptor, so each early return closes it through the
    // destructor and the caller must not close it again.
    guard->lock_fd_ = lock_fd;
    sockaddr_un address{};
    if (!fill_address(socket_path, address)) {
        return unexpected(fmt::format("{}: {}", socket_path.string(), os_error(ENAMETOOLONG)));
    }
    // A socket left by a first instance that died; we hold the lock, so nobody serves it.
    if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) {
        return unexpected(os_error(errno));
    }
    guard->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (guard->listen_fd_ < 0) {
        return unexpected(os_error(errno));
    }
    if (::bind(guard->listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        ::listen(guard->listen_fd_, 16) != 0) {
        return unexpected(os_error(errno));
    }
    guard->socket_path_ = socket_path;
    guard->stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    // Non-blocking, so reading a counter that is already zero returns at once instead of hanging
    // the reader.
    guard->wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (guard->stop_fd_ < 0 || guard->wake_fd_ < 0) {
        return unexpected(os_error(errno));
    }
    auto [sender, receiver] = core::make_channel<WakeUp>(1);
    try {
        guard->watcher_ = std::thread(run_relaunch_watcher, std::move(sender), guard->stop_fd_,
                                      guard->listen_fd_, guard->wake_fd_);
        // Named from here, so that the name is there as soon as the thread is.
        ::pthread_setname_np(guard->watcher_.native_handle(),
                             std::string(kRelaunchThreadName).c_str());
    } catch (const std::system_error& failure) {
        // std::thread throws when no thread can be started; watcher_ is then not joinable, and the
        // guard's destructor only cleans up the files and descriptors.
        return unexpected(os_error(failure.code().value()));
    }
    return RelaunchAcquired{std::move(guard), std::move(receiver)};
}

RelaunchGuard::~RelaunchGuard() {
    release();
}

void RelaunchGuard::release() {
    // The join comes before the closes below, because the watcher uses these descriptors until it
    // ends.
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
        watcher_.join();
    }
    // The socket file goes while the lock is still held, and the lock is closed last. If the lock
    // went first, a new start could bind its own socket at this path and the unlink would remove
    // it.
    if (listen_fd_ >= 0) {
        ::unlink(socket_path_.c_str());
    }
    close_fd(listen_fd_);
    close_fd(stop_fd_);
    close_fd(wake_fd_);
    close_fd(lock_fd_);
}

expected<RelaunchOutcome, std::string> acquire_relaunch_event(
    const std::filesystem::path& runtime_dir, std::string_view name) {
    const auto lock_path = runtime_dir / (std::string(name) + ".lock");
    const auto socket_path = runtime_dir / (std::string(name) + ".sock");
    sockaddr_un address{};
    if (!fill_address(socket_path, address)) {
        return unexpected(fmt::format("{}: {}", socket_path.string(), os_error(ENAMETOOLONG)));
    }
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_fd < 0) {
        return unexpected(fmt::format("{}: {}", lock_path.string(), os_error(errno)));
    }
    const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
    for (;;) {
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            auto first = RelaunchGuardFactory::become_first(lock_fd, socket_path);
            if (!first) {
                return unexpected(std::move(first.error()));
            }
            return RelaunchOutcome(std::move(*first));
        }
        // EWOULDBLOCK means the lock is held elsewhere, EINTR that a signal cut in. Both go on to
        // the connect, and if that fails for now the loop comes back to the lock.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int code = errno;
            ::close(lock_fd);
            return unexpected(os_error(code));
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            const int code = errno;
            ::close(lock_fd);
            return unexpected(os_error(code));
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            ::close(lock_fd);
            if (peer_uid(fd) != ::getuid()) {
                ::close(fd);
                return unexpected(std::string("the running instance belongs to another user"));
            }
            const char byte = 1;
            // MSG_NOSIGNAL makes a closed peer show up as EPIPE; without it SIGPIPE could end this
            // process.
            const auto sent = ::send(fd, &byte, 1, MSG_NOSIGNAL);
            const int code = errno;
            ::close(fd);
            // The watcher may take and close the connection before the byte is sent: the
            // connection itself was the signal.
            if (sent != 1 && code != EPIPE && code != ECONNRESET) {
                return unexpected(os_error(code));
            }
            return RelaunchOutcome(RelaunchSignalled{});
        }
        const int code = errno;
        ::close(fd);
        // ENOENT means no socket file is there yet, ECONNREFUSED that nobody listens on it, as
        // with a file left by a dead instance. Both can pass once the lock holder is listening or
        // the lock is free.
        const bool starting = code == ECONNREFUSED || code == ENOENT || code == EAGAIN;
        if (!starting || std::chrono::steady_clock::now() >= deadline) {
            ::close(lock_fd);
            return unexpected(os_error(code));
        }
        // With 20 ms between tries and two seconds of patience, the loop makes about 100 tries at
        // most.
        std::this_thread::sleep_for(kConnectRetryPause);
    }
}

}  // namespace mirvok::app
