// The session over loopback TCP against the fake real-time service, on a virtual clock: real
// sockets and a real peer, with time moved by hand wherever a rule waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/epoll_dispatcher.hpp"
#include "net/session.hpp"
#include "net/tcp_connection.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/pump.hpp"
#include "testing/server_codec.hpp"
#include "testing/virtual_clock.hpp"

namespace qv::net {
namespace {

using proto::ReasonCode;
using S = SessionState;
using testing::pump_until;

// The loopback TCP connection, counting the bytes it hands to the session, so that a test can
// wait for an answer that the session does not report.
class CountingConnection final : public Connection {
  public:
    explicit CountingConnection(EpollDispatcher& dispatcher) : tcp_(dispatcher) {}
    void connect(std::string_view host, std::uint16_t port, ConnectCompletion done) override {
        tcp_.connect(host, port, std::move(done));
    }
    void send(ByteSpan bytes, SendCompletion done) override { tcp_.send(bytes, std::move(done)); }
    void start_reading(DataHandler on_data, ClosedHandler on_closed) override {
        tcp_.start_reading(
            [this, on_data = std::move(on_data)](ByteSpan bytes) {
                received_ += bytes.size();
                on_data(bytes);
            },
            std::move(on_closed));
    }
    void close() override { tcp_.close(); }
    std::size_t received() const { return received_; }

  private:
    TcpConnection tcp_;
    std::size_t received_ = 0;
};

class SessionE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = testing::FakeRealtimeServer::start().value();
        SessionTiming timing;
        timing.random_source = [] { return 0.5; };  // delays are exactly their caps
        session = std::make_unique<Session>(
            connection, *dispatcher,
            SessionOptions{"127.0.0.1", server->port(), "user-1", "token-1", "", 2, 0}, timing);
        session->set_on_state([this](S state) { states.push_back(state); });
        session->set_on_message([this](const IncomingMessage& m) { messages.push_back(m); });
        session->set_on_event([this](const proto::EventPacket& e) { events.push_back(e); });
        session->set_on_sendack([this](const SendResult& r) { sendacks.push_back(r); });
    }

    bool reach(S state) {
        return pump_until(*dispatcher, [&] { return session->state() == state; });
    }
    void advance(std::int64_t ms) {
        clock.advance_ms(ms);
        dispatcher->poll(0);
    }
    void connect() {
        session->start();
        ASSERT_TRUE(reach(S::Connected));
    }

    testing::VirtualClock clock;
    std::unique_ptr<EpollDispatcher> dispatcher = EpollDispatcher::create(clock).value();
    std::unique_ptr<testing::FakeRealtimeServer> server;
    CountingConnection connection{*dispatcher};
    std::vector<S> states;
    std::vector<IncomingMessage> messages;
    std::vector<proto::EventPacket> events;
    std::vector<SendResult> sendacks;
    std::unique_ptr<Session> session;
};

TEST_F(SessionE2eTest, HandshakeSendAndAcknowledgement) {
    connect();
    EXPECT_EQ(states, (std::vector<S>{S::Connecting, S::Handshaking, S::Connected}));
    ASSERT_TRUE(server->handshaken(0));
    EXPECT_EQ(server->record(0).connect->uid, "user-1");

    EXPECT_EQ(session->send_text("c-1", 1, "你好", false).value(), 1u);
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return sendacks.size() == 1; }));
    EXPECT_EQ(sendacks[0], (SendResult{1, 1000, 1, 1}));
    const testing::PeerRecord record = server->record(0);
    ASSERT_EQ(record.sends.size(), 1u);
    EXPECT_EQ(record.sends[0].content, R"({"content":"你好","type":1})");
    EXPECT_TRUE(record.sends[0].sign_ok);
}

TEST_F(SessionE2eTest, ReceivedMessageIsDecryptedAndAcknowledged) {
    connect();
    server->push_message(
        0, {.message_id = 42, .message_seq = 7, .payload = R"({"type":1,"content":"hey"})"});
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].payload, R"({"type":1,"content":"hey"})");
    EXPECT_EQ(messages[0].message_id, 42u);
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return !server->record(0).acks.empty(); }));
    EXPECT_EQ(server->record(0).acks[0].message_id, 42u);
    EXPECT_EQ(server->record(0).acks[0].message_seq, 7u);

    server->push_stream(0,
                        {.message_id = 43, .client_msg_no = std::string(32, 'a'), .payload = "{}"},
                        {"Hel", "lo"});
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return events.size() == 3; }));
    EXPECT_TRUE(messages[1].stream);
    EXPECT_EQ(events[0].type, "___TextMessageContent");
    EXPECT_EQ(events[1].data, "lo");
    EXPECT_EQ(events[2].type, "___TextMessageEnd");

    server->push_event(0, {.id = "e", .type = "notice", .number = 5, .data = "{}"});
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return events.size() == 4; }));
    EXPECT_EQ(events[3].number, 5u);
}

TEST_F(SessionE2eTest, PingIsAnsweredAndSilenceEndsTheConnection) {
    connect();
    const std::size_t before_pong = connection.received();
    advance(30000);
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return server->pings_received(0) == 1; }));
    proto::Bytes pong;
    testing::encode_pingresp(pong);
    ASSERT_TRUE(pump_until(*dispatcher,
                           [&] { return connection.received() == before_pong + pong.size(); }));
    advance(10000);
    EXPECT_EQ(session->state(), S::Connected);

    // A silent service sends nothing at all, so there is nothing to wait for after its ping.
    server->go_silent(0);
    advance(20000);
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return server->pings_received(0) == 2; }));
    advance(9999);
    EXPECT_EQ(session->state(), S::Connected);
    advance(1);
    EXPECT_EQ(session->state(), S::Reconnecting);
    EXPECT_EQ(session->last_reason(), 0);
    EXPECT_TRUE(pump_until(*dispatcher, [&] { return server->closed(0); }));
}

TEST_F(SessionE2eTest, ReconnectionBacksOffFurtherAfterEachFailure) {
    for (std::size_t i = 1; i <= 3; ++i) {
        server->script_connection(i, {.connack_reason = ReasonCode::ServiceUnavailable});
    }
    connect();
    server->drop(0);
    ASSERT_TRUE(reach(S::Reconnecting));
    for (const std::int64_t delay : {1000, 2000, 4000}) {
        const std::size_t before = server->connection_count();
        const std::size_t seen = states.size();
        advance(delay - 1);
        EXPECT_EQ(states.size(), seen) << delay;  // still Reconnecting: no attempt has begun
        advance(1);
        ASSERT_GT(states.size(), seen) << delay;
        EXPECT_EQ(states[seen], S::Connecting) << delay;
        ASSERT_TRUE(
            pump_until(*dispatcher, [&] { return server->connection_count() == before + 1; }));
        ASSERT_TRUE(reach(S::Reconnecting)) << delay;  // refused with reason 15
        EXPECT_EQ(session->last_reason(), 15);
    }
    advance(8000);
    ASSERT_TRUE(reach(S::Connected));  // the fifth connection is accepted again
    EXPECT_EQ(server->connection_count(), 5u);
}

TEST_F(SessionE2eTest, FinalReasonEndsTheSessionForGood) {
    connect();
    server->send_disconnect(0, ReasonCode::SignedInElsewhere);
    ASSERT_TRUE(reach(S::Closed));
    EXPECT_EQ(session->last_reason(), 12);
    advance(120000);
    EXPECT_EQ(std::ranges::count(states, S::Connecting), 1);
    EXPECT_EQ(states.back(), S::Closed);
    EXPECT_EQ(server->connection_count(), 1u);
}

// A reconnection reads nothing with the previous connection's key: messages that come before
// its CONNACK (sealed with the old key, or with none) are acknowledged and never delivered.
TEST_F(SessionE2eTest, MessagesBeforeAReconnectionsConnackAreAcknowledgedNotDelivered) {
    connect();
    const testing::SessionKeys previous = server->keys(0);
    ASSERT_FALSE(previous.key.empty());
    server->script_connection(
        1, {.before_connack = {
                {.message_id = 51, .payload = R"({"type":1,"content":"old"})", .keys = previous},
                {.message_id = 52,
                 .payload = R"({"type":1,"content":"none"})",
                 .keys = testing::SessionKeys{}}}});
    server->drop(0);
    ASSERT_TRUE(reach(S::Reconnecting));
    advance(1000);
    ASSERT_TRUE(reach(S::Connected));
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return server->acks_received(1) == 2; }));
    const testing::PeerRecord record = server->record(1);
    EXPECT_EQ(record.acks[0].message_id, 51u);
    EXPECT_EQ(record.acks[1].message_id, 52u);
    EXPECT_TRUE(messages.empty());

    server->push_message(1, {.message_id = 53, .payload = R"({"type":1,"content":"new"})"});
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].message_id, 53u);
    EXPECT_EQ(messages[0].payload, R"({"type":1,"content":"new"})");
}

}  // namespace
}  // namespace qv::net
