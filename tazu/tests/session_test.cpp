// The session driven through a scripted in-memory connection and a virtual clock.
#include "net/session.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/epoll_dispatcher.hpp"
#include "proto/encoding.hpp"
#include "proto/payload_cipher.hpp"
#include "testing/fake_connection.hpp"
#include "testing/fake_realtime_peer.hpp"
#include "testing/server_codec.hpp"
#include "testing/virtual_clock.hpp"

namespace qv::net {
namespace {

using proto::ReasonCode;
using S = SessionState;

// The parentheses pass the list to the constructor whole, so {0x90, 0} becomes those two bytes.
proto::Bytes bytes_of(std::initializer_list<std::uint8_t> list) {
    return proto::Bytes(list);
}

// One connection, dispatcher and clock last for the whole test, while make() replaces the peer and
// the session. Connect counts and the recording vectors therefore carry over from one make() to
// the next, and a test that calls it again has to clear them or compare against an earlier count.
// A test can also swap a callback with set_on_*, after which the matching vector stays as it is
// unless the new callback fills it.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override { make({}); }

    // Jitter fixed at its middle, so every delay is exactly its cap.
    void make(testing::PeerScript script, std::int32_t max_attempts = 0) {
        // Destroys the old session before the new one is built. The assignment below alone would
        // construct the new session while the old one was still attached to the same connection
        // and dispatcher.
        session.reset();
        peer = std::make_unique<testing::FakeRealtimePeer>(std::move(script));
        SessionTiming timing;
        timing.backoff.max_attempts = max_attempts;
        timing.random_source = [] { return 0.5; };
        session = std::make_unique<Session>(
            connection, *dispatcher,
            SessionOptions{"10.0.0.1", 5100, "user-1", "token-1", "device-1", 2, -7}, timing);
        session->set_on_state([this](S state) { states.push_back(state); });
        session->set_on_message([this](const IncomingMessage& m) { messages.push_back(m); });
        session->set_on_game([this](const IncomingGameMessage& m) { games.push_back(m); });
        session->set_on_cmd([this](const IncomingCmd& m) { cmds.push_back(m); });
        session->set_on_event([this](const proto::EventPacket& e) { events.push_back(e); });
        session->set_on_sub([this](const SubResult& r) { subs.push_back(r); });
        session->set_on_sendack([this](const SendResult& r) { sendacks.push_back(r); });
    }

    // Moving the clock runs nothing by itself. The poll with a zero timeout lets the dispatcher
    // fire what has come due, so state changes and timeouts are visible when this returns.
    void advance(std::int64_t ms) {
        clock.advance_ms(ms);
        dispatcher->poll(0);
    }

    // Carries what the session wrote to the peer and the peer's answers back, until quiet.
    void exchange() {
        // An answer can make the session write again, so rounds repeat until the peer has nothing
        // to say or the connection refuses the delivery. The answers of one round go back as a
        // single chunk. Taken frames leave sent(), so written() no longer counts them afterwards.
        for (;;) {
            proto::Bytes answers;
            for (const proto::Bytes& frame : connection.take_sent()) {
                peer->receive(frame, answers);
            }
            if (answers.empty() || !connection.deliver(answers)) {
                return;
            }
        }
    }

    void deliver(const proto::Bytes& bytes) { ASSERT_TRUE(connection.deliver(bytes)); }

    // Works for a first attempt and for a reconnection. In the second case the caller first
    // advances past the backoff delay, so that the session has already asked for a new connection.
    // The ASSERT leaves this helper, not the calling test, which goes on with the failure
    // recorded.
    void connect_and_handshake() {
        // After a backoff delay the session is Connecting by itself, so start() is for a session
        // that has not run yet.
        if (session->state() == S::Idle) {
            session->start();
        }
        connection.complete_connect(true);
        exchange();
        ASSERT_EQ(session->state(), S::Connected);
    }

    // The peer builds the bytes but nothing reaches the session until deliver(). After the peer is
    // replaced, the bytes come from the new one.
    proto::Bytes message_bytes(const testing::OutgoingMessage& message) const {
        proto::Bytes out;
        peer->message(message, out);
        return out;
    }

    // Encodes a CONNACK without asking the peer, so a test can choose a server key that the peer
    // would not produce.
    proto::Bytes connack_bytes(ReasonCode reason, std::string server_key = "") const {
        proto::Bytes out;
        testing::encode_connack({.reason = reason, .server_key = server_key, .server_iv = "iv"},
                                out);
        return out;
    }

    // Frames of one type among those written and not yet carried to the peer.
    std::size_t written(proto::PacketType type) const {
        std::size_t n = 0;
        for (const proto::Bytes& frame : connection.sent()) {
            // The packet type sits in the high four bits of the first byte, so 0x90 counts as type
            // 9. The comparison adds 0 or 1. One entry of sent() is counted once, by its first
            // byte.
            n += (frame[0] >> 4) == static_cast<std::uint8_t>(type);
        }
        return n;
    }

    testing::VirtualClock clock;
    // Built from the clock, so the clock has to be declared above it: members are constructed in
    // that order and destroyed in reverse.
    std::unique_ptr<EpollDispatcher> dispatcher = EpollDispatcher::create(clock).value();
    // Outlives the sessions made on it, so connects() counts the attempts of all of them within a
    // test.
    testing::FakeConnection connection;
    std::unique_ptr<testing::FakeRealtimePeer> peer;
    std::vector<S> states;
    std::vector<IncomingMessage> messages;
    std::vector<IncomingGameMessage> games;
    std::vector<IncomingCmd> cmds;
    std::vector<proto::EventPacket> events;
    std::vector<SubResult> subs;
    std::vector<SendResult> sendacks;
    std::unique_ptr<Session> session;  // last: goes before what its callbacks touch
};

TEST_F(SessionTest, HandshakeSendsConnectAndAcceptsTheConnack) {
    session->start();
    // Idle is where the session begins, not a change, so the first state reported is Connecting.
    EXPECT_EQ(states, std::vector<S>{S::Connecting});
    ASSERT_EQ(connection.connects().size(), 1u);
    EXPECT_EQ(connection.connects()[0].host, "10.0.0.1");
    EXPECT_EQ(connection.connects()[0].port, 5100);
    connection.complete_connect(true);
    // An open transport is not yet a usable session. It stays in Handshaking until the CONNACK has
    // been accepted.
    EXPECT_EQ(states, (std::vector<S>{S::Connecting, S::Handshaking}));
    EXPECT_TRUE(connection.reading());
    exchange();
    EXPECT_EQ(states, (std::vector<S>{S::Connecting, S::Handshaking, S::Connected}));

    const proto::ConnectPacket& connect = peer->record().connect.value();
    EXPECT_EQ(connect.version, 5);
    EXPECT_EQ(connect.device_kind, 2);
    EXPECT_EQ(connect.device_id, "device-1");
    EXPECT_EQ(connect.uid, "user-1");
    EXPECT_EQ(connect.token, "token-1");
    // The signed -7 travels as its 64-bit two's complement, 18446744073709551609.
    EXPECT_EQ(connect.connect_value, static_cast<std::uint64_t>(-7));
    // Base64 turns 32 bytes into 44 characters: eleven groups of four, the last one padded.
    EXPECT_EQ(connect.client_key.size(), 44u);
    EXPECT_TRUE(peer->handshaken());
    // The connect deadline is gone with the handshake.
    advance(20000);
    // 20 s is twice the 10 s deadline and still short of the 30 s heartbeat, so no other timer can
    // blur the result.
    EXPECT_EQ(session->state(), S::Connected);
}

TEST_F(SessionTest, RefusingConnackReconnectsUnlessItsReasonIsFinal) {
    for (int reason = 0; reason <= 25; ++reason) {
        // Reason 1 is the accepting one, so it does not belong among the refusals.
        if (reason == 1) {
            continue;
        }
        SCOPED_TRACE(reason);
        make({.connack_reason = static_cast<ReasonCode>(reason)});
        // The connection keeps the attempts of the earlier rounds, hence the count relative to
        // this one.
        const std::size_t before = connection.connects().size();
        session->start();
        connection.complete_connect(true);
        exchange();
        // The expectation comes from ends_session() itself. The loop proves that the session
        // follows that function, not which reasons it names as final.
        const bool final = proto::ends_session(static_cast<ReasonCode>(reason));
        EXPECT_EQ(session->state(), final ? S::Closed : S::Reconnecting);
        EXPECT_EQ(session->last_reason(), reason);
        // 1000 ms is the first backoff delay. A final reason leaves the single attempt made by
        // start(), while another reason brings a second one here.
        advance(1000);
        EXPECT_EQ(connection.connects().size(), before + (final ? 1 : 2));
    }
}

// A CONNACK with only its reason can still refuse: 12 closes and 3 reconnects, both kept as
// last_reason. Reason 1 cannot accept without the fields that should follow, so it becomes a local
// failure with last_reason 0.
TEST_F(SessionTest, ConnackCutAfterItsReasonByteTellsTheReasonButNeverAccepts) {
    struct Case {
        std::uint8_t reason;
        S state;
        std::uint8_t last_reason;
    };
    for (const Case c :
         {Case{1, S::Reconnecting, 0}, Case{12, S::Closed, 12}, Case{3, S::Reconnecting, 3}}) {
        SCOPED_TRACE(c.reason);
        make({});
        session->start();
        connection.complete_connect(true);
        // Drops the CONNECT so that the peer stays out of it and the hand-written CONNACK is the
        // only answer.
        connection.take_sent();
        // flag0 clear: an 8-byte leading value, then the reason byte, then nothing.
        deliver(bytes_of({0x20, 9, 0, 0, 0, 0, 0, 0, 0, 0, c.reason}));
        EXPECT_EQ(session->state(), c.state);
        EXPECT_EQ(session->last_reason(), c.last_reason);
    }
}

// The CONNACK says Success, yet no key can be agreed. Among the cases is a key of 31 bytes, one
// short of 32. Since the server refused nothing, last_reason stays 0 and the session tries again.
TEST_F(SessionTest, UnusableServerKeyEndsTheAttemptLocally) {
    const std::string all_zero = proto::base64_encode(proto::Bytes(32, 0));
    for (const std::string& key :
         {std::string("not base64!"), proto::base64_encode(proto::Bytes(31, 9)), all_zero}) {
        SCOPED_TRACE(key);
        make({});
        session->start();
        connection.complete_connect(true);
        connection.take_sent();
        deliver(connack_bytes(ReasonCode::Success, key));
        EXPECT_EQ(session->state(), S::Reconnecting);
        EXPECT_EQ(session->last_reason(), 0);
    }
}

TEST_F(SessionTest, ConnackArrivingByteByByteCompletesOnTheLastByte) {
    session->start();
    connection.complete_connect(true);
    // Does the first half of exchange() by hand, so that the answer can be cut into single bytes.
    proto::Bytes answer;
    for (const proto::Bytes& frame : connection.take_sent()) {
        peer->receive(frame, answer);
    }
    for (std::size_t i = 0; i < answer.size(); ++i) {
        // Checked before the byte goes in, so an early acceptance fails at the index where it
        // happened.
        EXPECT_EQ(session->state(), S::Handshaking) << i;
        deliver({answer[i]});
    }
    EXPECT_EQ(session->state(), S::Connected);
}

TEST_F(SessionTest, BytesAfterARefusingConnackAreLeftForTheNextAttemptToDiscard) {
    make({.connack_reason = ReasonCode::ConversationMissing});
    session->start();
    connection.complete_connect(true);
    proto::Bytes answer;
    for (const proto::Bytes& frame : connection.take_sent()) {
        peer->receive(frame, answer);
    }
    const proto::Bytes message = message_bytes({.payload = "x", .encrypt = false});
    // The refusal and a message arrive in one delivery. The session must stop decoding at the
    // refusal, and no Ack shows that it did.
    answer.insert(answer.end(), message.begin(), message.end());
    deliver(answer);
    EXPECT_EQ(session->state(), S::Reconnecting);
    EXPECT_EQ(written(proto::PacketType::Ack), 0u);

    // The session knows only the connection, so the peer can be changed under it between two
    // attempts.
    peer = std::make_unique<testing::FakeRealtimePeer>();  // the next attempt is accepted
    advance(1000);
    connect_and_handshake();
    // Had the leftover bytes survived into the new attempt, the old message would be delivered or
    // acknowledged here.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(peer->record().acks.empty());
}

TEST_F(SessionTest, ConnectDeadlineAbandonsTheAttemptAndItsLateCompletion) {
    session->start();
    // The two steps, 9999 and 1, pin the deadline to exactly 10000 ms.
    advance(9999);
    EXPECT_EQ(session->state(), S::Connecting);
    advance(1);
    EXPECT_EQ(session->state(), S::Reconnecting);
    EXPECT_EQ(session->last_reason(), 0);
    // Reports success for attempt 0 after it was given up. Taking it as current would write a
    // CONNECT while the session waits to reconnect.
    connection.complete_connect_at(0, true);  // a misbehaving connection's late answer
    EXPECT_EQ(session->state(), S::Reconnecting);
    EXPECT_TRUE(connection.sent().empty());

    advance(1000);  // the reconnection; this time the transport opens but no CONNACK comes
    ASSERT_EQ(connection.connects().size(), 2u);
    connection.complete_connect(true);
    EXPECT_EQ(session->state(), S::Handshaking);
    // An open transport does not lift the deadline: Handshaking can run out of time as well.
    advance(10000);
    EXPECT_EQ(session->state(), S::Reconnecting);
}

TEST_F(SessionTest, SendsNumberFromOneOnlyWhileConnected) {
    session->start();
    connection.complete_connect(true);
    // A send before Connected gives 0 and uses up no number, so the first real send below still
    // gets 1.
    EXPECT_EQ(session->send_text("c-1", 1, "early", false).value(), 0u);
    exchange();
    EXPECT_EQ(session->send_text("c-1", 1, "hi", true).value(), 1u);
    EXPECT_EQ(session->send_cmd("c-1", 2, "ping", R"({"a":1})").value(), 2u);
    EXPECT_EQ(session->send_game("c-1", 1, "move", "", false).value(), 3u);
    exchange();

    const auto& sends = peer->record().sends;
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].content, R"({"content":"hi","type":1})");
    EXPECT_EQ(sends[0].packet.setting, 0x80);
    EXPECT_TRUE(sends[0].flag1);
    // The param text is embedded as a JSON object, not as a quoted string.
    EXPECT_EQ(sends[1].content, R"({"cmd":"ping","param":{"a":1},"type":99})");
    EXPECT_FALSE(sends[1].flag1);
    EXPECT_EQ(sends[1].packet.setting, 0);
    // The empty data given to send_game leaves no data key in the content.
    EXPECT_EQ(sends[2].content, R"({"action":"move","type":101})");
    for (const auto& send : sends) {
        EXPECT_TRUE(send.decrypted);
        EXPECT_TRUE(send.sign_ok);
        // No number was given, so the session made one of 32 characters for each send.
        EXPECT_EQ(send.packet.client_msg_no.size(), 32u);
    }
    EXPECT_NE(sends[0].packet.client_msg_no, sends[1].packet.client_msg_no);
    ASSERT_EQ(sendacks.size(), 3u);
    // Client number 3 comes first and reason 1 last. The two values between them come from the
    // peer's acknowledgement.
    EXPECT_EQ(sendacks[2], (SendResult{3, 1002, 3, 1}));
}

TEST_F(SessionTest, ClientMessageNumberIsEmptyOrThirtyTwoLowercaseHex) {
    connect_and_handshake();
    const std::string good = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string number;
        bool sent;
    };
    // The refused numbers are wrong in one way each: uppercase digits, 31 characters, 33
    // characters, and a g at the end of the right length.
    const Case cases[] = {{"", true},
                          {good, true},
                          {"0123456789ABCDEF0123456789ABCDEF", false},
                          {good.substr(1), false},
                          {good + "0", false},
                          {"0123456789abcdef0123456789abcdeg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const std::uint32_t seq = session->send_payload("c-1", 1, "{}", false, c.number).value();
        // A refused number gives the value 0, as a send without a connection does, rather than an
        // error.
        EXPECT_EQ(seq != 0, c.sent);
    }
    exchange();
    const auto& sends = peer->record().sends;
    // Two sends at the peer show that the refused ones were not written at all.
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].packet.client_msg_no, good);
    EXPECT_EQ(sends[1].content, "{}");
}

TEST_F(SessionTest, SendAcknowledgementReachesCallbackThenOnSendack) {
    connect_and_handshake();
    std::vector<std::string> order;
    // Replaces the fixture's recorder, so both kinds of callback write to one list and their order
    // can be compared.
    session->set_on_sendack(
        [&](const SendResult& r) { order.push_back("ack" + std::to_string(r.client_seq)); });
    session->send_text("c-1", 1, "a", false, [&](const SendResult& r) {
        order.push_back("cb" + std::to_string(r.client_seq) + "/" + std::to_string(r.reason));
    });
    session->send_text("c-1", 1, "b", false);  // no callback: still reported to on_sendack
    exchange();
    // The entry cb1/1 means client number 1 with reason 1. The send's own callback runs before the
    // general one.
    EXPECT_EQ(order, (std::vector<std::string>{"cb1/1", "ack1", "ack2"}));
}

TEST_F(SessionTest, UnansweredSendTimesOutAndDisconnectFailsTheRestAtOnce) {
    make({.ack_sends = false});
    connect_and_handshake();
    std::vector<SendResult> results;
    session->send_text("c-1", 1, "a", false, [&](const SendResult& r) { results.push_back(r); });
    advance(9999);
    EXPECT_TRUE(results.empty());
    // A send waits 10000 ms for its acknowledgement. What the callback then gets has its client
    // number and zeros elsewhere.
    advance(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (SendResult{1, 0, 0, 0}));

    session->send_text("c-1", 1, "b", false, [&](const SendResult& r) { results.push_back(r); });
    // The drop fails the pending send within this call, before the dispatcher is polled.
    connection.peer_close();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], (SendResult{2, 0, 0, 0}));
    EXPECT_TRUE(sendacks.empty());  // abandoned sends are not acknowledgements
    // Goes past the second send's own timeout. Its entry must be gone by then, or the callback
    // would run twice.
    advance(20000);
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(SessionTest, TextsThatCannotBeEncodedAreErrorsAfterTheCounterMoved) {
    connect_and_handshake();
    const std::string long_channel(32768, 'c');
    std::vector<SendResult> results;
    EXPECT_EQ(session
                  ->send_text(long_channel, 1, "x", false,
                              [&](const SendResult& r) { results.push_back(r); })
                  .error(),
              RequestError::text_too_long);
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the content cannot be put into JSON.
    EXPECT_EQ(session->send_text("c-1", 1, "\xff\xfe", false).error(), RequestError::invalid_utf8);
    EXPECT_EQ(session->subscribe(long_channel, 1, "").error(), RequestError::text_too_long);
    // Two sends failed above, but the number here is 2, not 3: just one of them used up a number.
    // Failed sends can thus leave a gap in the numbering.
    EXPECT_EQ(session->send_text("c-1", 1, "ok", false).value(), 2u);
    // Past the 10 s timeout, an entry left by a failed request would report itself. The good send
    // times out too, but it has no callback to fill results.
    advance(20000);
    EXPECT_TRUE(results.empty());  // no pending entry was left behind
    EXPECT_TRUE(subs.empty());
}

TEST_F(SessionTest, IncomingMessageIsDeliveredBeforeItsAck) {
    connect_and_handshake();
    // Starts at a value the count would not reach, so a callback that did not run fails the check
    // for 0.
    std::size_t acks_written_during_callback = 99;
    session->set_on_message([&](const IncomingMessage& m) {
        acks_written_during_callback = written(proto::PacketType::Ack);
        messages.push_back(m);
    });
    // The setting is 0xA2, which must come out as three flags: 0x80 as bit 7, 0x20 as bit 5 and
    // 0x02 as stream.
    deliver(message_bytes({.from_uid = "u-9",
                           .channel_id = "c-7",
                           .channel_type = 2,
                           .message_id = 77,
                           .message_seq = 8,
                           .timestamp = 2'147'483'648u,
                           .setting = 0x80 | 0x20 | 0x02,
                           .not_persisted = true,
                           .payload = R"({"content":"hello","type":1})"}));
    EXPECT_EQ(acks_written_during_callback, 0u);
    ASSERT_EQ(messages.size(), 1u);
    const IncomingMessage& m = messages[0];
    EXPECT_EQ(m.from_uid, "u-9");
    EXPECT_EQ(m.channel_id, "c-7");
    EXPECT_EQ(m.channel_type, 2);
    EXPECT_EQ(m.message_id, 77u);
    EXPECT_EQ(m.message_seq, 8u);
    EXPECT_EQ(m.payload, R"({"content":"hello","type":1})");
    EXPECT_EQ(m.client_msg_no, "00112233445566778899aabbccddeeff");
    // 2147483648 is 2 to the power 31. Squeezed into a signed 32-bit number it would turn into
    // -2147483648.
    EXPECT_EQ(m.timestamp, 2'147'483'648);  // after 2038, not negative
    EXPECT_TRUE(m.setting_bit7);
    EXPECT_TRUE(m.setting_bit5);
    EXPECT_TRUE(m.stream);
    EXPECT_TRUE(m.not_persisted);
    exchange();
    ASSERT_EQ(peer->record().acks.size(), 1u);
    EXPECT_EQ(peer->record().acks[0].message_id, 77u);
    EXPECT_EQ(peer->record().acks[0].message_seq, 8u);
}

TEST_F(SessionTest, PayloadTypeRoutesTheMessageAndEveryDecryptableOneIsAcknowledged) {
    connect_and_handshake();
    struct Case {
        std::string payload;
        std::size_t messages, games, cmds;
    };
    // Type 101 needs an action and type 99 a textual cmd. Without it the message reaches no
    // callback and does not fall back to on_message. Text that is not JSON, or whose type is a
    // string, is an ordinary message.
    const Case cases[] = {
        {R"({"type":101,"action":"move","data":{"x":1},"schema_version":3})", 0, 1, 0},
        {R"({"type":101,"data":1})", 0, 0, 0},
        {R"({"type":99,"cmd":"sync","param":"p","sign":"s"})", 0, 0, 1},
        {R"({"type":99,"cmd":1})", 0, 0, 0},
        {"plain text, not JSON", 1, 0, 0},
        {R"({"type":"1"})", 1, 0, 0},
    };
    std::uint64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // Cleared per case, so the counts below belong to one payload.
        messages.clear();
        games.clear();
        cmds.clear();
        deliver(
            message_bytes({.message_id = id++, .timestamp = 4'294'967'295u, .payload = c.payload}));
        EXPECT_EQ(messages.size(), c.messages);
        EXPECT_EQ(games.size(), c.games);
        EXPECT_EQ(cmds.size(), c.cmds);
    }
    exchange();
    // Six cases give six acknowledgements, including the two that reached no callback.
    EXPECT_EQ(peer->record().acks.size(), std::size(cases));
    ASSERT_TRUE(games.empty() && cmds.empty());
    // The routed records themselves, from the first and third cases.
    deliver(message_bytes({.timestamp = 4'294'967'295u, .payload = cases[0].payload}));
    deliver(message_bytes({.payload = cases[2].payload}));
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].action, "move");
    EXPECT_EQ(games[0].data, R"({"x":1})");
    EXPECT_EQ(games[0].schema_version, 3);
    EXPECT_EQ(games[0].timestamp, 4'294'967'295);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].cmd, "sync");
    // The param is kept as JSON text, so a string keeps its quotes: three characters for p.
    EXPECT_EQ(cmds[0].param, R"("p")");
    EXPECT_EQ(cmds[0].sign, "s");
}

TEST_F(SessionTest, UndecryptableMessageIsAcknowledgedAndUndecodableOneIsNot) {
    connect_and_handshake();
    // An empty function takes the listener away.
    session->set_on_message({});
    deliver(message_bytes({.message_id = 1, .payload = "{}"}));  // nobody listens: still acked
    deliver(message_bytes({.message_id = 2, .payload = "not base64", .encrypt = false}));
    // 0x50 is type 5 and the length 3 matches the three bytes that follow, so the frame is whole
    // and the stream stays in step. Just this message is lost, without an Ack, and the session
    // remains Connected.
    deliver(bytes_of({0x50, 3, 0, 0, 1}));  // body ends inside message_key
    exchange();
    ASSERT_EQ(peer->record().acks.size(), 2u);
    EXPECT_EQ(peer->record().acks[1].message_id, 2u);
    EXPECT_EQ(session->state(), S::Connected);
}

TEST_F(SessionTest, EventsReachTheCallerOnlyWhenConnected) {
    session->start();
    connection.complete_connect(true);
    proto::Bytes event;
    testing::encode_event({.id = "k", .type = "t", .number = 9, .data = "d"}, event);
    deliver(event);  // still handshaking: skipped
    EXPECT_TRUE(events.empty());
    // The CONNECT is still waiting in the connection, so this completes the handshake that the
    // event came before.
    exchange();
    deliver(event);
    // One event, not two: the early one was dropped and not saved until the session connected.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, "k");
    EXPECT_EQ(events[0].number, 9u);
    EXPECT_EQ(events[0].data, "d");
}

TEST_F(SessionTest, SubscriptionIsReportedOnceByAckTimeoutOrDisconnect) {
    connect_and_handshake();
    std::vector<SubResult> direct;
    ASSERT_TRUE(session->subscribe("c-5", 2, "p", [&](const SubResult& r) { direct.push_back(r); })
                    .value());
    exchange();
    ASSERT_EQ(peer->record().subs.size(), 1u);
    const proto::SubPacket& sub = peer->record().subs[0];
    // The prefix takes three characters and eight more follow, which makes eleven.
    EXPECT_EQ(sub.sub_no.substr(0, 3), "s1-");
    EXPECT_EQ(sub.sub_no.size(), 11u);
    EXPECT_EQ(sub.param, "p");
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0], (SubResult{"c-5", 2, true, 1}));
    // The request's own callback and on_sub get equal records.
    EXPECT_EQ(direct, subs);

    make({.answer_subs = false});
    connect_and_handshake();
    // The vector still holds the first session's result.
    subs.clear();
    ASSERT_TRUE(session->unsubscribe("c-5", 2).value());
    advance(9999);
    EXPECT_TRUE(subs.empty());
    advance(1);
    ASSERT_EQ(subs.size(), 1u);
    // The third field tells subscribe, true, from unsubscribe, false. Reason 0 marks an end
    // without the peer's answer.
    EXPECT_EQ(subs[0], (SubResult{"c-5", 2, false, 0}));

    session->subscribe("c-6", 1, "");
    deliver(bytes_of({0x90, 0}));  // a DISCONNECT with an empty body reads as reason 0
    EXPECT_EQ(session->state(), S::Reconnecting);
    EXPECT_EQ(session->last_reason(), 0);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[1], (SubResult{"c-6", 1, true, 0}));
    // The entry was reported at the disconnect, so its 10 s timeout must add nothing.
    advance(20000);
    EXPECT_EQ(subs.size(), 2u);
}

TEST_F(SessionTest, DisconnectReasonDecidesBetweenReconnectingAndClosed) {
    struct Case {
        ReasonCode reason;
        S state;
    };
    // One reason from each side: both are kept as last_reason, but only the first ends the session
    // for good.
    for (const Case c : {Case{ReasonCode::SignedInElsewhere, S::Closed},
                         Case{ReasonCode::NotMemberOrFriend, S::Reconnecting}}) {
        make({});
        connect_and_handshake();
        proto::Bytes bytes;
        peer->disconnect(c.reason, bytes);
        deliver(bytes);
        EXPECT_EQ(session->state(), c.state);
        EXPECT_EQ(session->last_reason(), static_cast<std::uint8_t>(c.reason));
    }
}

TEST_F(SessionTest, CloseWhileReconnectingCancelsTheAttemptAndKeepsTheReason) {
    connect_and_handshake();
    proto::Bytes bytes;
    peer->disconnect(ReasonCode::ServiceUnavailable, bytes);
    deliver(bytes);
    ASSERT_EQ(session->state(), S::Reconnecting);
    states.clear();
    session->close();
    // The second call changes nothing, so Closed is reported once.
    session->close();
    EXPECT_EQ(states, std::vector<S>{S::Closed});
    EXPECT_EQ(session->last_reason(), 15);
    // Far beyond the first delay of 1000 ms, so a reconnection that was still scheduled would show
    // up in connects().
    advance(120000);
    EXPECT_EQ(connection.connects().size(), 1u);
    EXPECT_EQ(session->send_text("c-1", 1, "x", false).value(), 0u);
}

TEST_F(SessionTest, WriteFailuresOfTheCurrentAttemptOnlyCount) {
    connect_and_handshake();
    connection.set_send_mode(testing::FakeConnection::SendMode::hold);
    session->send_text("c-1", 1, "x", false);
    ASSERT_EQ(connection.held_sends(), 1u);
    connection.peer_close();  // this attempt ends; its write is still held
    advance(1000);
    // Has to come before the new handshake, whose CONNECT would otherwise be held as well.
    connection.set_send_mode(testing::FakeConnection::SendMode::succeed);
    connect_and_handshake();
    connection.complete_held_send(0, false);  // the earlier attempt's failure: ignored
    EXPECT_EQ(session->state(), S::Connected);

    // A synchronous failure inside a send ends the attempt before the send returns.
    connection.set_send_mode(testing::FakeConnection::SendMode::fail);
    std::vector<SendResult> results;
    // The call still returns a number although the attempt is over and its callback has run. The
    // number is 2 because counting continues across reconnections.
    EXPECT_EQ(
        session->send_text("c-1", 1, "y", false, [&](const SendResult& r) { results.push_back(r); })
            .value(),
        2u);
    EXPECT_EQ(session->state(), S::Reconnecting);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].reason, 0);
}

TEST_F(SessionTest, MalformedStreamAndPeerCloseReconnect) {
    connect_and_handshake();
    // A single byte suffices: the session rejects it at once and does not wait for a length.
    deliver(bytes_of({0xD0}));
    EXPECT_EQ(session->state(), S::Reconnecting);
    advance(1000);
    // A second handshake succeeds, so nothing of the malformed stream has stayed behind in the
    // decoder.
    connect_and_handshake();
    connection.peer_close();
    EXPECT_EQ(session->state(), S::Reconnecting);
}

TEST_F(SessionTest, HeartbeatPingsAndATimeoutReconnects) {
    connect_and_handshake();
    advance(30000);
    EXPECT_EQ(written(proto::PacketType::Pingreq), 1u);
    exchange();  // the peer answers with PINGRESP
    // Covers the 10 s allowed for an answer. The PINGRESP must have stopped that timer.
    advance(10000);
    EXPECT_EQ(session->state(), S::Connected);
    // 60 s since the handshake, so the second ping is due. The count is 1 because exchange() took
    // the first away.
    advance(20000);
    EXPECT_EQ(written(proto::PacketType::Pingreq), 1u);
    connection.take_sent();  // this time the answer never arrives
    advance(9999);
    EXPECT_EQ(session->state(), S::Connected);
    advance(1);
    EXPECT_EQ(session->state(), S::Reconnecting);
    EXPECT_EQ(session->last_reason(), 0);
}

TEST_F(SessionTest, BackoffGrowsWithFailuresAndStartsOverAfterAHandshake) {
    session->start();
    // The delay doubles with each failure in a row. Checking 1 ms before and then at the delay
    // fixes its exact length.
    for (const std::int64_t delay : {1000, 2000, 4000, 8000}) {
        const std::size_t attempts = connection.connects().size();
        connection.complete_connect(false);
        ASSERT_EQ(session->state(), S::Reconnecting);
        advance(delay - 1);
        EXPECT_EQ(connection.connects().size(), attempts) << delay;
        advance(1);
        EXPECT_EQ(connection.connects().size(), attempts + 1) << delay;
    }
    connect_and_handshake();
    connection.peer_close();
    // Without the reset by the handshake, the fifth wait would be longer than the 8000 ms before
    // it, and the session would still be Reconnecting at 1000 ms.
    advance(999);
    EXPECT_EQ(session->state(), S::Reconnecting);
    advance(1);
    EXPECT_EQ(session->state(), S::Connecting);
}

TEST_F(SessionTest, AttemptLimitEndsInClosed) {
    make({}, 3);
    session->start();
    for (int i = 0; i < 3; ++i) {
        connection.complete_connect(false);
        ASSERT_EQ(session->state(), S::Reconnecting);
        // Longer than the waits of 1, 2 and 4 s that fall in this loop, so one step starts the
        // next attempt.
        advance(60000);
    }
    connection.complete_connect(false);
    EXPECT_EQ(session->state(), S::Closed);
    // The limit counts reconnections: the first attempt and three more make four.
    EXPECT_EQ(connection.connects().size(), 4u);
}

TEST_F(SessionTest, CallbacksMayCallBackIntoTheSession) {
    // Sending from the state callback as soon as the session is connected.
    session->set_on_state([&](S state) {
        states.push_back(state);
        if (state == S::Connected) {
            // Runs inside the delivery of the CONNACK. The session must already be able to encrypt
            // and number a send when it reports Connected.
            EXPECT_EQ(session->send_text("c-1", 1, "first", false).value(), 1u);
        }
    });
    connect_and_handshake();
    exchange();
    ASSERT_EQ(peer->record().sends.size(), 1u);

    // Closing from the message callback: nothing is acknowledged on the closed stream.
    session->set_on_message([&](const IncomingMessage&) { session->close(); });
    states.clear();
    deliver(message_bytes({.payload = "bye"}));
    EXPECT_EQ(states, std::vector<S>{S::Closed});
    EXPECT_EQ(written(proto::PacketType::Ack), 0u);

    // Closing from the state callback on a connection drop: no attempt is scheduled.
    make({});
    session->set_on_state([&](S state) {
        if (state == S::Reconnecting) {
            // Closes the session in the middle of its own change to Reconnecting. It must check
            // its state again after the callback, or it would schedule an attempt for a closed
            // session.
            session->close();
        }
    });
    connect_and_handshake();
    connection.peer_close();
    EXPECT_EQ(session->state(), S::Closed);
    const std::size_t attempts = connection.connects().size();
    advance(120000);
    EXPECT_EQ(connection.connects().size(), attempts);
}

TEST_F(SessionTest, DestroyingASessionRunsNoCallback) {
    make({.ack_sends = false, .answer_subs = false});
    connect_and_handshake();
    std::vector<SendResult> results;
    session->send_text("c-1", 1, "x", false, [&](const SendResult& r) { results.push_back(r); });
    session->subscribe("c-1", 1, "");
    states.clear();
    // A send and a subscription are pending here. Unlike a disconnect, destruction does not report
    // them as failed, so callbacks cannot reach objects that are being torn down.
    session.reset();
    // Timers left in the dispatcher would fire now, on a session that no longer exists.
    advance(120000);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(subs.empty());
    EXPECT_TRUE(states.empty());
    EXPECT_FALSE(connection.open());
}

}  // namespace
}  // namespace qv::net
