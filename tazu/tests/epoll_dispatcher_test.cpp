/*
 * Drives timers, posted completions and descriptor readiness through poll, the call in which their
 * callbacks run. Most tests use a virtual clock, so time moves only when they advance it, and
 * callbacks append numbers to ran to show what ran and in which order. The last test waits on real
 * time to check a blocking poll.
 */
#include "net/epoll_dispatcher.hpp"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "net/unique_fd.hpp"
#include "testing/virtual_clock.hpp"

namespace qv::net {
namespace {

class EpollDispatcherTest : public ::testing::Test {
  protected:
    // Must be declared before dispatcher, whose initializer uses it; members are destroyed in
    // reverse, so the clock also outlives the dispatcher.
    testing::VirtualClock clock;
    std::unique_ptr<EpollDispatcher> dispatcher = EpollDispatcher::create(clock).value();
    std::vector<int> ran;
};

TEST_F(EpollDispatcherTest, TimersRunOnlyInsidePollWhenDue) {
    EXPECT_FALSE(dispatcher->poll(0));
    dispatcher->schedule(0, [&] { ran.push_back(1); });
    dispatcher->schedule(50, [&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(dispatcher->poll(0));
    EXPECT_EQ(ran, std::vector<int>{1});
    // At 49 of 50 ms the timer is not due; one more millisecond reaches the deadline exactly, and
    // that is enough.
    clock.advance_ms(49);
    EXPECT_FALSE(dispatcher->poll(0));
    clock.advance_ms(1);
    EXPECT_TRUE(dispatcher->poll(0));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(EpollDispatcherTest, DueTimersRunInIdOrderAndSeeCancellations) {
    const TimerId first = dispatcher->schedule(20, [&] { ran.push_back(1); });
    // Captured by reference because its id is assigned only after the cancelling callback has been
    // created.
    TimerId third = 0;
    dispatcher->schedule(10, [&] {
        ran.push_back(2);
        dispatcher->cancel(third);
        // Due at once, but only for the second pass of this poll: after 4, not before it.
        dispatcher->schedule(0, [&] { ran.push_back(5); });
    });
    third = dispatcher->schedule(5, [&] { ran.push_back(3); });
    dispatcher->schedule(15, [&] { ran.push_back(4); });
    EXPECT_NE(first, 0u);
    clock.advance_ms(30);
    EXPECT_TRUE(dispatcher->poll(0));
    // All four original timers are due by 30 ms. They run in order of creation, not of deadline,
    // which would have put 3 first; 3 is missing because 2 cancelled it within the same pass.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4, 5}));
}

TEST_F(EpollDispatcherTest, CancelRemovesOnceAndIdsAreNeverReused) {
    const TimerId a = dispatcher->schedule(10, [&] { ran.push_back(1); });
    // cancel returns how many timers it removed, so a repeated, unknown or already finished id
    // gives 0.
    EXPECT_EQ(dispatcher->cancel(a), 1u);
    EXPECT_EQ(dispatcher->cancel(a), 0u);
    EXPECT_EQ(dispatcher->cancel(12345), 0u);
    const TimerId b = dispatcher->schedule(10, [&] { ran.push_back(2); });
    EXPECT_GT(b, a);
    clock.advance_ms(10);
    dispatcher->poll(0);
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(dispatcher->cancel(b), 0u);  // already ran
}

TEST_F(EpollDispatcherTest, PostedCompletionsRunInOrderAtMost64PerPoll) {
    for (int i = 0; i < 100; ++i) {
        dispatcher->post([&, i] { ran.push_back(i); });
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(dispatcher->poll(0));
    // The first poll stops at 64 and leaves 36 for the second, so a long queue cannot hold up a
    // single poll.
    ASSERT_EQ(ran.size(), 64u);
    EXPECT_TRUE(dispatcher->poll(0));
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
    EXPECT_FALSE(dispatcher->poll(0));
}

TEST_F(EpollDispatcherTest, ReadinessHandlerUnwatchedEarlierInTheBatchNeverRuns) {
    int first[2];
    int second[2];
    ASSERT_EQ(::pipe(first), 0);
    ASSERT_EQ(::pipe(second), 0);
    // The wrappers own all four pipe ends and close them even when an assertion leaves the test
    // early.
    UniqueFd keep[] = {UniqueFd(first[0]), UniqueFd(first[1]), UniqueFd(second[0]),
                       UniqueFd(second[1])};
    ASSERT_EQ(::write(first[1], "x", 1), 1);
    ASSERT_EQ(::write(second[1], "y", 1), 1);
    // The handlers capture both ids by reference, so these must exist before either watch call
    // fills them in.
    WatchId a = 0;
    WatchId b = 0;
    a = dispatcher
            ->watch(first[0], EPOLLIN,
                    [&](std::uint32_t) {
                        ran.push_back(1);
                        dispatcher->unwatch(a);
                        dispatcher->unwatch(b);
                    })
            .value();
    b = dispatcher
            ->watch(second[0], EPOLLIN,
                    [&](std::uint32_t) {
                        ran.push_back(2);
                        dispatcher->unwatch(a);
                        dispatcher->unwatch(b);
                    })
            .value();
    EXPECT_TRUE(dispatcher->poll(100));
    ASSERT_EQ(ran.size(), 1u);  // whichever came first removed the other
    // Neither byte was read, so both pipes are still readable; a quiet poll proves that both
    // watches are gone, including the one that removed itself while running.
    EXPECT_FALSE(dispatcher->poll(0));
}

TEST_F(EpollDispatcherTest, DestructionRunsNothingThatIsLeft) {
    auto count = std::make_shared<int>(0);
    dispatcher->schedule(0, [count] { ++*count; });
    dispatcher->post([count] { ++*count; });
    dispatcher.reset();
    EXPECT_EQ(*count, 0);
    // Only this test's own pointer remains; a callback kept alive would hold another copy.
    EXPECT_EQ(count.use_count(), 1);  // the callbacks were freed as well
}

TEST(EpollDispatcherWait, NegativeTimeoutGivesWayToTheNextTimer) {
    auto dispatcher = EpollDispatcher::create().value();
    bool fired = false;
    // Read before the timer is set: read after, a pause of this thread between the two reads
    // would shorten the measured wait below the timer's.
    const auto start = std::chrono::steady_clock::now();
    dispatcher->schedule(30, [&] { fired = true; });
    // Each poll returns once it ran the timer or its wait for it ended; none blocks for good.
    while (!fired) {
        dispatcher->poll(-1);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the timer did not run early, and the generous upper one that a
    // negative time-out did not block past it, even on a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(30));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

}  // namespace
}  // namespace qv::net
