/*
 * Runs the heartbeat on virtual time, with a quiet interval of 30000 ms and a reply timeout of
 * 10000 ms in the shared fixture. advance() moves the clock and then polls the dispatcher, so due
 * timers fire inside that call. Tests observe the outcome through the packets the connection
 * recorded and the count of timeout callbacks.
 */
#include "net/heartbeat.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "net/epoll_dispatcher.hpp"
#include "testing/fake_connection.hpp"
#include "testing/virtual_clock.hpp"

namespace qv::net {
namespace {

class HeartbeatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        connection.connect("127.0.0.1", 1, [](bool) {});
        connection.complete_connect(true);
    }
    void advance(std::int64_t ms) {
        clock.advance_ms(ms);
        dispatcher->poll(0);
    }
    std::size_t pings() const { return connection.sent().size(); }

    testing::VirtualClock clock;
    std::unique_ptr<EpollDispatcher> dispatcher = EpollDispatcher::create(clock).value();
    testing::FakeConnection connection;
    int timeouts = 0;
    // Declared last because it is built from the connection and dispatcher; members are destroyed
    // in reverse order, so it goes before they do.
    Heartbeat heartbeat{connection, *dispatcher, 30000, 10000, [this] { ++timeouts; }};
};

TEST_F(HeartbeatTest, PingsAfterTheQuietIntervalAndDeclaresDeathAfterTheTimeout) {
    heartbeat.start();
    advance(29999);
    EXPECT_EQ(pings(), 0u);
    advance(1);
    ASSERT_EQ(pings(), 1u);
    EXPECT_EQ(connection.sent()[0], proto::Bytes{0x70});
    EXPECT_TRUE(heartbeat.awaiting_pong());
    advance(9999);
    EXPECT_EQ(timeouts, 0);
    advance(1);
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(heartbeat.running());
    // The timeout also stopped the heartbeat, so no further ping or second report follows.
    advance(100000);
    EXPECT_EQ(pings(), 1u);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(HeartbeatTest, PongOrTrafficAnswersThePingAndPostponesTheNext) {
    heartbeat.start();
    advance(30000);
    advance(5000);
    heartbeat.on_traffic();  // a MESSAGE 5 s after the ping
    // The ping went out at 30000 and traffic came at 35000, so the next ping is due at 65000; this
    // stops at 64999. It also passes 40000, where the unanswered ping would have timed out.
    advance(29999);
    EXPECT_EQ(pings(), 1u);
    EXPECT_EQ(timeouts, 0);
    advance(1);
    EXPECT_EQ(pings(), 2u);
    heartbeat.on_pong();
    EXPECT_FALSE(heartbeat.awaiting_pong());
    advance(30000);
    EXPECT_EQ(pings(), 3u);
    EXPECT_EQ(timeouts, 0);
}

TEST_F(HeartbeatTest, UnexpectedPongChangesNothing) {
    heartbeat.start();
    advance(10000);
    heartbeat.on_pong();
    // Reaches 30000 from the start. Had the stray pong restarted the interval, the ping would not
    // be due until 40000.
    advance(20000);
    EXPECT_EQ(pings(), 1u);  // still on the original schedule
}

TEST_F(HeartbeatTest, StopThenStartWaitsTheFullInterval) {
    heartbeat.start();
    advance(20000);
    heartbeat.stop();
    heartbeat.on_traffic();  // ignored while stopped
    advance(50000);
    EXPECT_EQ(pings(), 0u);
    heartbeat.start();
    // The 20000 ms spent before stop() do not count; a resumed interval would have pinged after
    // 10000.
    advance(29999);
    EXPECT_EQ(pings(), 0u);
    advance(1);
    EXPECT_EQ(pings(), 1u);
}

TEST_F(HeartbeatTest, DestructionCancelsItsTimers) {
    auto short_lived =
        std::make_unique<Heartbeat>(connection, *dispatcher, 100, 100, [this] { ++timeouts; });
    short_lived->start();
    // Sends the ping, so the reply timer is pending when the object is destroyed.
    advance(100);
    short_lived.reset();
    advance(1000);
    EXPECT_EQ(timeouts, 0);
}

}  // namespace
}  // namespace qv::net
