// mirvok-core-probe as a child process of a test: its input and output through pipes, its error
// output appended to a file, its output lines read as JSON and kept.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mirvok/json_text.hpp"
#include "testing/build_paths.hpp"
#include "testing/child_process.hpp"
#include "testing/text_lines.hpp"

namespace mirvok::testing {

// Output moves only when a call goes through next: read_more takes bytes from the pipe into raw_
// and, as parsed lines, into lines_, and next walks lines_ with checked_ as its place. Nothing
// reads in the background, so until such a call the output waits in the pipe. A set exit_status_
// means the child has been collected, and the destructor then leaves its pid alone.
class ProbeProcess {
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait{20'000};

  public:
    ProbeProcess(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const std::filesystem::path& err_file) {
        int in[2], out[2];
        // Close-on-exec keeps the test's own pipe ends out of the programs it executes. A child
        // that inherited the write end of its own input would never see that input end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        const std::string program = (bin_dir() / "mirvok-core-probe").string();
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = spawn_child(argv, environment_entries(env),
                           {{STDIN_FILENO, in[0]},
                            {STDOUT_FILENO, out[1]},
                            {STDERR_FILENO, -1, err_file, O_WRONLY | O_CREAT | O_APPEND}});
        if (pid_ < 0) {
            ADD_FAILURE() << "cannot start " << program;
        }
        ::close(in[0]);
        ::close(out[1]);
        // The child's ends are closed in this process by now. Were out[1] still open here, reading
        // the output would never report its end.
        input_ = in[1];
        output_ = out[0];
    }
    ~ProbeProcess() {
        close_input();
        // A recorded status means the pid was already waited for and may belong to another
        // process, so it must not be signalled. Otherwise the child is killed without grace and
        // waited for, which leaves no zombie.
        if (pid_ > 0 && !exit_status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    void send(const std::string& line) {
        const std::string text = line + "\n";
        // A short write fails the test, but ASSERT_EQ returns only from send; the caller runs on.
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void send_request(const std::string& name, const JsonValue& args) {
        send(JsonValue{{"request", name}, {"args", args}}.dump());
    }
    void close_input() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }
    void signal(int number) const { ::kill(pid_, number); }

    // The next output line that satisfies `wanted` (every line read is kept), or none after
    // `wait` or at the end of the output.
    std::optional<JsonValue> next(const std::function<bool(const JsonValue&)>& wanted,
                                  std::chrono::milliseconds wait = kWait) {
        const auto deadline = Clock::now() + wait;
        while (true) {
            while (checked_ < lines_.size()) {
                // The place moves on before the test, so a line that is turned down is not offered
                // to next again. With lines A, B, C, a call that wants C leaves checked_ at 3; a
                // later next for A waits for new output, while find still returns the old A.
                const JsonValue& line = lines_[checked_++];
                if (wanted(line)) {
                    return line;
                }
            }
            // Reached only when every kept line has been checked, so lines read before the end are
            // still offered. A read that completes no line just leads to another round.
            if (ended_ || !read_more(deadline)) {
                return std::nullopt;
            }
        }
    }
    // The first line of the whole output so far (or still to come) that satisfies `wanted`,
    // wherever `next` stands: for what arrives in no fixed order.
    std::optional<JsonValue> find(const std::function<bool(const JsonValue&)>& wanted,
                                  std::chrono::milliseconds wait = kWait) {
        for (std::size_t i = 0; i < checked_; ++i) {
            if (wanted(lines_[i])) {
                return lines_[i];
            }
        }
        return next(wanted, wait);
    }
    std::optional<JsonValue> next_event(const std::string& name,
                                        std::chrono::milliseconds wait = kWait) {
        return next([&](const JsonValue& line) { return line.value("event", "") == name; }, wait);
    }
    // Every line up to the end of the output.
    void read_to_end(std::chrono::milliseconds wait = kWait) {
        // Turning every line down makes next run to the end or the deadline; the lines stay
        // available through find and lines().
        next([](const JsonValue&) { return false; }, wait);
    }

    // The exit code, or -1 when it did not exit by itself within `wait`.
    int wait_exit(std::chrono::milliseconds wait = kWait) {
        // The output is not read here, so a child blocked on a full pipe cannot exit: call
        // read_to_end first when it writes much. Death by a signal also gives -1, but sets
        // exit_status_.
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_status_ = status;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void kill_now() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exit_status_ = status;
    }

    const std::vector<JsonValue>& lines() const { return lines_; }
    const std::string& raw() const { return raw_; }

  private:
    bool read_more(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions, so 0.9 ms left counts as 0 and as too late.
        if (left <= std::chrono::milliseconds(0)) {
            return false;
        }
        pollfd fd{output_, POLLIN, 0};
        // A closed pipe wakes poll as well, and the read below then returns 0. False therefore
        // means no news in time or a failed poll, not the end.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            ended_ = true;
            return true;
        }
        const std::string_view bytes(buffer, static_cast<std::size_t>(got));
        raw_.append(bytes);
        text_lines_.feed(bytes, [&](std::string_view text) {
            auto line = parse_json_str(text);
            EXPECT_TRUE(line) << "not a JSON line: " << text;
            // A line that does not parse fails the test yet keeps its slot, so positions in lines_
            // match the order of the output.
            lines_.push_back(line ? std::move(*line) : JsonValue());
        });
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    // The raw status from waitpid, not the exit code.
    std::optional<int> exit_status_;
    bool ended_ = false;
    std::string raw_;
    TextLines text_lines_;
    std::vector<JsonValue> lines_;
    // How many of lines_ next has tested; never more than lines_.size().
    std::size_t checked_ = 0;
};

}  // namespace mirvok::testing
