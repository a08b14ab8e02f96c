// A private D-Bus session bus and the stand-in notification-area host on it, for the program's
// tray under Xvfb. `PrivateSessionBus` runs a dbus-daemon of its own on a socket under the test's
// folder; `FakeSniWatcher` runs testing/fake_sni_watcher on that bus (it owns
// org.kde.StatusNotifierWatcher and says a host is registered) and asks it one line at a time,
// each answered by one JSON line (see its main file for the commands). Both end with their
// owners.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "testing/build_paths.hpp"
#include "testing/child_process.hpp"
#include "testing/file_bytes.hpp"
#include "testing/test_status.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::testing {

inline void end_child(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

class PrivateSessionBus {
  public:
    // The bus, or none when the daemon did not start within `deadline`.
    static std::unique_ptr<PrivateSessionBus> start(const std::filesystem::path& dir,
                                                    std::chrono::milliseconds deadline) {
        std::filesystem::create_directories(dir);
        auto bus = std::unique_ptr<PrivateSessionBus>(new PrivateSessionBus);
        const std::filesystem::path printed = dir / "bus-address";
        bus->pid_ =
            spawn_child({"dbus-daemon", "--session", "--nofork",
                         "--address=unix:path=" + (dir / "bus").string(), "--print-address=1"},
                        {"PATH=/usr/bin:/bin"},
                        {{STDIN_FILENO, -1, "/dev/null", O_RDONLY},
                         {STDOUT_FILENO, -1, printed, O_WRONLY | O_CREAT},
                         {STDERR_FILENO, -1, dir / "bus.log", O_WRONLY | O_CREAT}});
        if (bus->pid_ <= 0) {
            return nullptr;
        }
        const bool up = wait_until(
            [&] {
                const std::string text = file_bytes(printed);
                if (text.empty() || text.back() != '\n') {
                    return false;
                }
                bus->address_ = text.substr(0, text.size() - 1);
                return true;
            },
            deadline, std::chrono::milliseconds(20));
        return up ? std::move(bus) : nullptr;
    }
    ~PrivateSessionBus() { end_child(pid_); }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

  private:
    PrivateSessionBus() = default;
    pid_t pid_ = -1;
    std::string address_;
};

class FakeSniWatcher {
  public:
    // The host on the bus at `address`, or none when it did not say it is ready in `deadline`.
    static std::unique_ptr<FakeSniWatcher> start(const std::string& address,
                                                 const std::filesystem::path& log,
                                                 std::chrono::milliseconds deadline) {
        int to_child[2];
        int from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0) {
            return nullptr;
        }
        if (::pipe2(from_child, O_CLOEXEC) != 0) {
            ::close(to_child[0]);
            ::close(to_child[1]);
            return nullptr;
        }
        auto host = std::unique_ptr<FakeSniWatcher>(new FakeSniWatcher);
        host->pid_ = spawn_child({(bin_dir() / "mirvok-fake-sni-watcher").string()},
                                 {"DBUS_SESSION_BUS_ADDRESS=" + address, "QT_QPA_PLATFORM=minimal"},
                                 {{STDIN_FILENO, to_child[0]},
                                  {STDOUT_FILENO, from_child[1]},
                                  {STDERR_FILENO, -1, log, O_WRONLY | O_CREAT}});
        ::close(to_child[0]);
        ::close(from_child[1]);
        host->input_ = to_child[1];
        host->output_ = from_child[0];
        if (host->pid_ <= 0) {
            return nullptr;
        }
        const std::optional<TestStatus> ready = host->read_line(deadline);
        if (!ready || !ready->value("ready", false)) {
            return nullptr;
        }
        return host;
    }
    ~FakeSniWatcher() {
        if (input_ >= 0) {
            ::close(input_);  // its loop ends at the end of its input
        }
        end_child(pid_);
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    FakeSniWatcher(const FakeSniWatcher&) = delete;
    FakeSniWatcher& operator=(const FakeSniWatcher&) = delete;

    // The answer to one command; none when it did not come within `deadline`.
    std::optional<TestStatus> ask(const std::string& command,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        const std::string line = command + "\n";
        if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return std::nullopt;
        }
        return read_line(deadline);
    }

    // The first "state" answer that satisfies `predicate`, asked again until `deadline`.
    std::optional<TestStatus> wait_for(const std::function<bool(const TestStatus&)>& predicate,
                                       std::chrono::milliseconds deadline) {
        std::optional<TestStatus> found;
        wait_until(
            [&] {
                std::optional<TestStatus> state = ask("state");
                if (state) {
                    last_ = state->dump();
                }
                if (state && predicate(*state)) {
                    found = std::move(state);
                    return true;
                }
                return false;
            },
            deadline, std::chrono::milliseconds(100));
        return found;
    }

    // The last state asked, "none" before the first.
    const std::string& last() const { return last_; }

  private:
    FakeSniWatcher() = default;

    std::optional<TestStatus> read_line(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (const std::size_t at = buffer_.find('\n'); at != std::string::npos) {
                std::string line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                return TestStatus::parse(line, nullptr, false);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd ready{output_, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t got = ::read(output_, chunk, sizeof chunk);
            if (got <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::string last_ = "none";
};

}  // namespace mirvok::testing
