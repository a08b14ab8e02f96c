// The caller-supplied transport: what the four callbacks see and how poll_read results are read.
#include "external_connection.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

// A scripted transport: poll_read hands out the queued results in order.
struct Script {
    int connect_result = 1;
    int send_result = 1;
    std::deque<std::int32_t> reads;
    std::string data;  // written into the buffer for data results
    std::vector<std::string> sent;
    int connects = 0, closes = 0, polls = 0;

    qv_transport transport() {
        return {this,
                [](void* s) {
                    auto* self = static_cast<Script*>(s);
                    ++self->connects;
                    return self->connect_result;
                },
                [](void* s, const std::uint8_t* bytes, std::uint32_t n) {
                    auto* self = static_cast<Script*>(s);
                    self->sent.emplace_back(reinterpret_cast<const char*>(bytes), n);
                    return self->send_result;
                },
                [](void* s, std::uint8_t* buffer, std::uint32_t capacity) {
                    auto* self = static_cast<Script*>(s);
                    ++self->polls;
                    EXPECT_EQ(capacity, 16384u);
                    if (self->reads.empty()) {
                        return 0;
                    }
                    const std::int32_t r = self->reads.front();
                    self->reads.pop_front();
                    for (std::int32_t i = 0; !self->data.empty() && i + 1 < r && i < 16384; ++i) {
                        buffer[i] = static_cast<std::uint8_t>(
                            self->data[static_cast<std::size_t>(i) % self->data.size()]);
                    }
                    return r;
                },
                [](void* s) { ++static_cast<Script*>(s)->closes; }};
    }
};

class ExternalConnectionTest : public ::testing::Test {
  protected:
    // Connects and starts reading; true when the attempt completed.
    bool open() {
        connection.connect("ignored", 0, [this](bool ok) { connected = ok; });
        script.reads.push_back(1);
        connection.pump();
        connection.start_reading(
            [this](net::ByteSpan b) { received.emplace_back(b.begin(), b.end()); },
            [this] { ++closed; });
        return connected == true;
    }

    Script script;
    ExternalConnection connection{script.transport()};
    std::optional<bool> connected;
    std::vector<std::string> received;
    int closed = 0;
};

TEST_F(ExternalConnectionTest, ConnectClosesFirstAndReportsThroughPollRead) {
    ASSERT_TRUE(open());
    EXPECT_EQ(script.connects, 1);
    EXPECT_EQ(script.closes, 1);  // the transport is closed before every attempt

    Script refusing;
    refusing.connect_result = 0;
    ExternalConnection other(refusing.transport());
    std::optional<bool> done;
    other.connect("h", 1, [&](bool ok) { done = ok; });
    EXPECT_EQ(done, false);  // at once, not on a later pump
}

TEST_F(ExternalConnectionTest, DataResultsCarryResultMinusOneBytes) {
    ASSERT_TRUE(open());
    script.data = "abc";
    script.reads = {4, 16385};
    EXPECT_TRUE(connection.pump());
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "abc");
    EXPECT_EQ(received[1].size(), 16384u);
    EXPECT_EQ(closed, 0);

    script.reads = {16386};
    EXPECT_TRUE(connection.pump());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(script.closes, 2);
}

TEST_F(ExternalConnectionTest, SentResultsCompleteTheOldestBlockOnly) {
    ASSERT_TRUE(open());
    std::vector<bool> done;
    for (const char* block : {"one", "two", "three"}) {
        connection.send(
            net::ByteSpan(reinterpret_cast<const std::uint8_t*>(block), std::strlen(block)),
            [&](bool ok) { done.push_back(ok); });
    }
    EXPECT_EQ(script.sent, (std::vector<std::string>{"one", "two", "three"}));
    script.reads = {-2};
    connection.pump();
    EXPECT_EQ(done, std::vector<bool>{true});

    // With nothing outstanding, a refused block and a block on a closed stream fail at once.
    script.reads = {-2, -2};
    connection.pump();
    EXPECT_EQ(done, (std::vector<bool>{true, true, true}));
    script.send_result = 0;
    connection.send({}, [&](bool ok) { done.push_back(ok); });
    EXPECT_EQ(done, (std::vector<bool>{true, true, true, false}));
    connection.close();
    script.send_result = 1;
    connection.send({}, [&](bool ok) { done.push_back(ok); });
    EXPECT_EQ(done, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(script.sent.size(), 4u);  // the closed stream never reached the transport
}

// A full transport refuses; what it refuses while earlier blocks are outstanding waits for their
// completions and goes in order, and only what nothing could make room for fails.
TEST_F(ExternalConnectionTest, RefusedBlocksWaitForACompletionWhileOthersAreOutstanding) {
    ASSERT_TRUE(open());
    std::vector<std::string> done;
    const auto send = [&](const std::string& block) {
        connection.send(
            net::ByteSpan(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()),
            [&done, block](bool ok) { done.push_back(block + (ok ? "+" : "-")); });
    };
    send("one");
    script.send_result = 0;  // full
    send("two");
    script.send_result = 1;
    send("three");  // behind the held block, though the transport would take it
    EXPECT_EQ(script.sent, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(done.empty());

    script.reads = {-2};
    connection.pump();
    EXPECT_EQ(script.sent, (std::vector<std::string>{"one", "two", "two", "three"}));
    script.reads = {-2, -2};
    connection.pump();
    EXPECT_EQ(done, (std::vector<std::string>{"one+", "two+", "three+"}));

    // Refused again at the last completion: nothing is left to make room, so it fails.
    send("four");
    script.send_result = 0;
    send("five");
    script.reads = {-2};
    connection.pump();
    EXPECT_EQ(done, (std::vector<std::string>{"one+", "two+", "three+", "four+", "five-"}));

    // Closing drops held blocks without a completion.
    script.send_result = 1;
    send("six");
    script.send_result = 0;
    send("seven");
    connection.close();
    script.reads = {-2};
    connection.pump();
    EXPECT_EQ(done.size(), 5u);
    EXPECT_EQ(closed, 0);
}

TEST_F(ExternalConnectionTest, ResultsThatDoNotFitTheMomentCloseTheStream) {
    const std::vector<std::int32_t> misfits = {1, -2, -1, -7, 20000};
    for (const std::int32_t misfit : misfits) {
        Script s;
        ExternalConnection c(s.transport());
        int closes = 0;
        c.connect("h", 1, [](bool) {});
        s.reads = {1};
        c.pump();
        c.start_reading([](net::ByteSpan) {}, [&] { ++closes; });
        s.reads = {misfit, 4};
        EXPECT_TRUE(c.pump());
        EXPECT_EQ(closes, 1) << misfit;
        EXPECT_EQ(s.reads.size(), 1u) << misfit;  // the pump ended with the stream
    }

    // A failure during the attempt goes to the attempt, not to a reader.
    Script s;
    ExternalConnection c(s.transport());
    std::optional<bool> done;
    c.connect("h", 1, [&](bool ok) { done = ok; });
    s.reads = {-1};
    c.pump();
    EXPECT_EQ(done, false);
}

TEST_F(ExternalConnectionTest, APumpStopsAtNothingOrAfterSixtyFourReports) {
    ASSERT_TRUE(open());
    script.data = "x";
    script.reads = {2, 0, 2};
    script.polls = 0;
    EXPECT_TRUE(connection.pump());
    EXPECT_EQ(script.polls, 2);
    EXPECT_EQ(received.size(), 1u);

    script.reads.assign(100, 2);
    script.polls = 0;
    connection.pump();
    EXPECT_EQ(script.polls, 64);
    script.reads.clear();
    EXPECT_FALSE(connection.pump());
}

TEST_F(ExternalConnectionTest, CloseSilencesTheEarlierStream) {
    std::optional<bool> done;
    connection.connect("h", 1, [&](bool ok) { done = ok; });
    connection.close();
    script.reads = {1};
    EXPECT_FALSE(connection.pump());  // not open: poll_read is not even asked
    EXPECT_FALSE(done.has_value());
    EXPECT_EQ(script.closes, 2);
}

}  // namespace
}  // namespace qv
