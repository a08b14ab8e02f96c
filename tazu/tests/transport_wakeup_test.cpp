// The caller transport's wake-up descriptor as the handle's dispatcher watches it: an eventfd
// of the test stands for the transport's. Waits end on readiness long before their time-outs,
// so the limits below are generous; a wake-up that did not end a wait would take the whole 5 s.
#include "transport_wakeup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "net/unique_fd.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kLongWaitMs = 5000;

class TransportWakeupTest : public ::testing::Test {
  protected:
    void ring() {
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(fd.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    // The poll's result and how long it took.
    std::pair<bool, Clock::duration> timed_poll(std::int32_t timeout_ms) {
        const Clock::time_point start = Clock::now();
        const bool worked = dispatcher->poll(timeout_ms);
        return {worked, Clock::now() - start};
    }

    std::unique_ptr<net::EpollDispatcher> dispatcher = net::EpollDispatcher::create().value();
    net::UniqueFd fd{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
};

// Readiness ends the wait, is no work of its own, and is seen once until armed again, even
// while the descriptor stays readable; armed with nothing fired, it changes nothing.
TEST_F(TransportWakeupTest, EndsAWaitOnceUntilArmedAgainWithoutCountingAsWork) {
    auto wakeup = TransportWakeup::watch(*dispatcher, fd.get()).value();
    ring();
    auto [worked, took] = timed_poll(kLongWaitMs);
    EXPECT_FALSE(worked);
    EXPECT_LT(took, 2500ms);

    std::tie(worked, took) = timed_poll(30);  // still readable, not armed
    EXPECT_FALSE(worked);
    EXPECT_GE(took, 25ms);

    wakeup->arm();
    std::tie(worked, took) = timed_poll(kLongWaitMs);
    EXPECT_FALSE(worked);
    EXPECT_LT(took, 2500ms);

    std::uint64_t count = 0;
    ASSERT_EQ(::read(fd.get(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
    wakeup->arm();
    wakeup->arm();  // nothing fired since: a no-op
    std::tie(worked, took) = timed_poll(30);
    EXPECT_FALSE(worked);
    EXPECT_GE(took, 25ms);
}

// Work that runs beside it still counts: a due timer in the same poll makes it true.
TEST_F(TransportWakeupTest, OtherWorkInTheSamePollStillCounts) {
    auto wakeup = TransportWakeup::watch(*dispatcher, fd.get()).value();
    ring();
    bool ran = false;
    dispatcher->schedule(0, [&] { ran = true; });
    EXPECT_TRUE(dispatcher->poll(kLongWaitMs));
    EXPECT_TRUE(ran);
}

// Gone, it no longer ends waits, and the descriptor, which is the caller's, stays open.
TEST_F(TransportWakeupTest, EndsItsWatchWhenItGoesAndLeavesTheDescriptorOpen) {
    auto wakeup = TransportWakeup::watch(*dispatcher, fd.get()).value();
    wakeup.reset();
    ring();
    const auto [worked, took] = timed_poll(30);
    EXPECT_FALSE(worked);
    EXPECT_GE(took, 25ms);
    EXPECT_NE(::fcntl(fd.get(), F_GETFD), -1);
    // Free again: the same descriptor can be watched anew.
    EXPECT_TRUE(TransportWakeup::watch(*dispatcher, fd.get()));
}

TEST_F(TransportWakeupTest, RefusesWhatEpollCannotWaitOn) {
    const net::UniqueFd regular(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(regular.valid());
    EXPECT_FALSE(TransportWakeup::watch(*dispatcher, regular.get()));
    EXPECT_FALSE(TransportWakeup::watch(*dispatcher, -1));
}

}  // namespace
}  // namespace qv
