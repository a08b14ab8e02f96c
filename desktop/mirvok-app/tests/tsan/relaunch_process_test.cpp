#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child.hpp"
#include "mirvok-app/relaunch.hpp"
#include "testing/blocked_thread.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::run_child;
using testing::spawn_child;

constexpr const char* kName = "MIRVOK.Windows.Relaunch.unregistered.0123456789abcdef";

RelaunchAcquired acquire_first(const fs::path& dir) {
    auto outcome = acquire_relaunch_event(dir, kName);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
    if (!outcome || !std::holds_alternative<RelaunchAcquired>(*outcome)) {
        ADD_FAILURE() << "not the first instance";
        return {};
    }
    return std::get<RelaunchAcquired>(std::move(*outcome));
}

// The ids of this process's threads named `name`.
std::vector<pid_t> threads_named(std::string_view name) {
    std::vector<pid_t> ids;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) {
            ids.push_back(std::stoi(task.path().filename().string()));
        }
    }
    return ids;
}

int relaunch_threads() {
    return static_cast<int>(threads_named(kRelaunchThreadName).size());
}

bool readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) == 1;
}

class RelaunchProcesses : public ::testing::Test {
  protected:
    void SetUp() override { fs::permissions(dir_.path(), fs::perms::owner_all); }
    mirvok::testing::TempDir dir_;
};

TEST_F(RelaunchProcesses, ChildStartIsSignalledAndWakesOnce) {
    auto first = acquire_first(dir_.path());
    ASSERT_TRUE(first.guard);
    EXPECT_EQ(relaunch_threads(), 1);
    EXPECT_EQ(run_child("signal", dir_.path(), kName), 0);
    EXPECT_TRUE(first.wakes.receive_until(std::chrono::steady_clock::now() + 5s));
    EXPECT_TRUE(readable(first.guard->wake_fd(), 5000));  // bumped just after the send
    EXPECT_EQ(first.wakes.try_receive().error(), core::ReceiveError::Empty);

    first.guard->release();
    EXPECT_EQ(relaunch_threads(), 0);
    EXPECT_EQ(first.wakes.try_receive().error(), core::ReceiveError::Ended);
    // Released: the next start is the first again.
    EXPECT_EQ(run_child("signal", dir_.path(), kName), 1);
}

TEST_F(RelaunchProcesses, BurstWhileUiSleepsWakesOnceOrTwice) {
    auto first = acquire_first(dir_.path());
    ASSERT_TRUE(first.guard);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(run_child("signal", dir_.path(), kName), 0);
    }
    // The burst's wake-up is queued and the watcher waits for more: it took the last connection
    // (one still queued would end its poll at once).
    ASSERT_TRUE(mirvok::testing::wait_until(
        [&] {
            const auto watcher = threads_named(kRelaunchThreadName);
            return readable(first.guard->wake_fd(), 0) && watcher.size() == 1 &&
                   mirvok::testing::thread_blocked_in(watcher[0], {SYS_poll, SYS_ppoll});
        },
        30s, 1ms));
    int wakes = 0;
    while (first.wakes.try_receive()) {
        ++wakes;
    }
    EXPECT_GE(wakes, 1);
    EXPECT_LE(wakes, 2);
}

TEST_F(RelaunchProcesses, StartAfterKilledFirstIsFirst) {
    auto holder = spawn_child("hold", dir_.path(), kName);
    ASSERT_EQ(holder.read_line(), "first");
    EXPECT_EQ(run_child("signal", dir_.path(), kName), 0);
    ::kill(holder.pid, SIGKILL);
    holder.wait();
    EXPECT_TRUE(fs::exists(dir_ / (std::string(kName) + ".sock")));  // left behind
    auto first = acquire_first(dir_.path());
    EXPECT_TRUE(first.guard);
}

TEST_F(RelaunchProcesses, ProgramStartedByFirstKeepsNoClaim) {
    auto holder = spawn_child("hold-spawn", dir_.path(), kName);
    const pid_t sleeper = std::stoi("0" + holder.read_line());
    EXPECT_EQ(holder.wait(), 0);
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(::kill(sleeper, 0), 0);  // still running
    auto first = acquire_first(dir_.path());
    EXPECT_TRUE(first.guard);
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST_F(RelaunchProcesses, LockedWithoutListenerRetriesThenFails) {
    const auto lock_path = dir_ / (std::string(kName) + ".lock");
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    auto outcome = acquire_relaunch_event(dir_.path(), kName);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "No such file or directory");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);

    // The lock frees while this start waits between two tries: it becomes the first.
    std::jthread unlock([lock, start_thread = ::gettid()] {
        EXPECT_TRUE(mirvok::testing::wait_until(
            [&] { return mirvok::testing::thread_sleeping(start_thread); }, 30s, 1ms));
        ::close(lock);
    });
    auto late = acquire_relaunch_event(dir_.path(), kName);
    ASSERT_TRUE(late) << late.error();
    EXPECT_TRUE(std::holds_alternative<RelaunchAcquired>(*late));
}

class ForeignUser : public RelaunchProcesses {
  protected:
    void SetUp() override {
        if (::getuid() != 0) {
            GTEST_SKIP() << "needs root to start a child under another uid";
        }
    }
};

TEST_F(ForeignUser, PeerOfAnotherUidWakesNothing) {
    // Open the folder and socket to the foreign child, which our own checks would refuse.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_exec);
    auto first = acquire_first(dir_.path());
    ASSERT_TRUE(first.guard);
    fs::permissions(dir_ / (std::string(kName) + ".sock"), fs::perms::all);
    ASSERT_EQ(run_child("nobody-connect", dir_.path(), kName), 0);
    // What is checked: no wake-up within 300 ms of the foreign connection (not a wait for one).
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(first.wakes.try_receive().error(), core::ReceiveError::Empty);
    EXPECT_FALSE(readable(first.guard->wake_fd(), 0));
    // The watcher still serves our own user.
    EXPECT_EQ(run_child("signal", dir_.path(), kName), 0);
    EXPECT_TRUE(first.wakes.receive_until(std::chrono::steady_clock::now() + 5s));
}

TEST_F(ForeignUser, ServerOfAnotherUidIsAnError) {
    fs::permissions(dir_.path(), fs::perms::all);
    auto holder = spawn_child("hold-as-nobody", dir_.path(), kName);
    ASSERT_EQ(holder.read_line(), "first");
    auto outcome = acquire_relaunch_event(dir_.path(), kName);
    ::kill(holder.pid, SIGKILL);
    holder.wait();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "the running instance belongs to another user");
}

}  // namespace
}  // namespace mirvok::app
