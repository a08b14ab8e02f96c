#include "net/reconnect.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "net/epoll_dispatcher.hpp"
#include "testing/virtual_clock.hpp"

namespace qv::net {
namespace {

class ReconnectTest : public ::testing::Test {
  protected:
    Reconnect make(double r, BackoffSettings settings = {}) {
        return Reconnect(*dispatcher, settings, [this, r] {
            ++draws;
            return r;
        });
    }

    testing::VirtualClock clock;
    std::unique_ptr<EpollDispatcher> dispatcher = EpollDispatcher::create(clock).value();
    int draws = 0;
};

TEST_F(ReconnectTest, DelaysGrowWithinTheirJitterRangeAndCapAtTheMaximum) {
    const double just_below_one = 0.99999;
    struct Case {
        double r;
        std::int64_t delays[8];
    };
    const Case cases[] = {
        {0.0, {800, 1600, 3200, 6400, 12800, 25600, 48000, 48000}},
        {0.5, {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}},
        {just_below_one, {1199, 2399, 4799, 9599, 19199, 38399, 71999, 71999}},
    };
    for (const Case& c : cases) {
        Reconnect reconnect = make(c.r);
        for (const std::int64_t expected : c.delays) {
            ASSERT_TRUE(reconnect.schedule([] {}));
            EXPECT_EQ(reconnect.last_delay_ms(), expected) << "r=" << c.r;
        }
    }
}

TEST_F(ReconnectTest, AttemptRunsWhenItsDelayHasPassed) {
    Reconnect reconnect = make(0.5);
    int attempts = 0;
    ASSERT_TRUE(reconnect.schedule([&] { ++attempts; }));
    clock.advance_ms(999);
    dispatcher->poll(0);
    EXPECT_EQ(attempts, 0);
    clock.advance_ms(1);
    dispatcher->poll(0);
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(reconnect.scheduled());
}

TEST_F(ReconnectTest, CancelDropsAndResetStartsTheCountAgain) {
    Reconnect reconnect = make(0.5);
    int attempts = 0;
    reconnect.schedule([&] { ++attempts; });
    reconnect.schedule([&] { ++attempts; });
    EXPECT_EQ(reconnect.last_delay_ms(), 2000);
    reconnect.cancel();
    clock.advance_ms(10000);
    dispatcher->poll(0);
    EXPECT_EQ(attempts, 0);
    reconnect.reset();
    reconnect.schedule([&] { ++attempts; });
    EXPECT_EQ(reconnect.last_delay_ms(), 1000);
}

TEST_F(ReconnectTest, AttemptLimitRefusesAndGivesUp) {
    Reconnect reconnect = make(0.5, {.max_attempts = 3});
    int gave_up = 0;
    reconnect.set_on_give_up([&] { ++gave_up; });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(reconnect.schedule([] {}));
    }
    EXPECT_FALSE(reconnect.schedule([] {}));
    EXPECT_EQ(gave_up, 1);
    EXPECT_EQ(draws, 3);
}

TEST(DefaultRandomSource, StaysInTheUnitInterval) {
    double low = 1.0;
    double high = 0.0;
    for (int i = 0; i < 10000; ++i) {
        const double r = default_random_source();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, 0.01);
    EXPECT_GT(high, 0.99);
}

}  // namespace
}  // namespace qv::net
