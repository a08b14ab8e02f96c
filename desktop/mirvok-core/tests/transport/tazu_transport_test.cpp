// libtazu.so, loaded as the program loads it, with the host transport installed: the session over
// ws, wss and TCP lines of the fake real-time service, the race over all three, plain lines to
// another host beside broken TLS lines, and a burst of 2,000 messages over wss that must arrive
// and be acknowledged on one connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mirvok-core/transport/host_transport.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/fake_realtime_ws_server.hpp"
#include "testing/raw_line_peer.hpp"
#include "testing/tazu_library.hpp"
#include "transport_test_support.hpp"

namespace mirvok::core::transport {
namespace {

using qv::testing::FakeRealtimeServer;
using qv::testing::FakeRealtimeWebSocketServer;
using qv::testing::TazuLibrary;

// Loaded on the first call and shared by every test in the process, as a function-local static is
// initialised once. A failed load aborts the run, because no test can do anything without the
// library's function table. The failure is recorded with ADD_FAILURE, since gtest's ASSERT macros
// return nothing and cannot be used in a lambda that returns a value.
const TazuLibrary& library() {
    static const TazuLibrary loaded = [] {
        auto library = TazuLibrary::load();
        if (!library) {
            ADD_FAILURE() << library.error();
            std::abort();
        }
        return std::move(*library);
    }();
    return loaded;
}

const qv::testing::TazuApi& api() {
    return library().api();
}

// What the callbacks below have recorded, in order of arrival; each gets a pointer to it as its
// user argument. It has no lock, so the tests depend on the callbacks running on the thread that
// polls.
struct Seen {
    std::vector<std::int32_t> states;
    std::vector<std::string> payloads;
    std::vector<std::uint64_t> message_ids;
    std::vector<qv_send_ack> acks;
    std::vector<std::string> stream_texts;
    // Set by the fixture before the callbacks are registered; while it is null, on_state only
    // records.
    HostTransport* transport = nullptr;
    bool online = false;
};

// The real-time loop marks the session established when the library comes online.
void on_state(std::int32_t state, void* user) {
    auto& seen = *static_cast<Seen*>(user);
    seen.states.push_back(state);
    // Acts on the change to connected, not on the state itself: CONNECTED twice running marks the
    // session once, while CONNECTED, RECONNECTING, CONNECTED marks it twice, once for each
    // session.
    if (state == QV_STATE_CONNECTED && !seen.online && seen.transport != nullptr) {
        seen.transport->mark_established();
    }
    seen.online = state == QV_STATE_CONNECTED;
}

void on_message(const qv_message* message, void* user) {
    auto& seen = *static_cast<Seen*>(user);
    // Copies what the tests need, so nothing here relies on the message outliving the callback.
    seen.payloads.emplace_back(message->payload);
    seen.message_ids.push_back(message->message_id);
}

void on_ack(const qv_send_ack* ack, void* user) {
    static_cast<Seen*>(user)->acks.push_back(*ack);
}

void on_stream(const qv_message*, const char* text, std::uint32_t length, std::uint32_t state,
               void* user) {
    // Earlier calls for a stream are ignored. The text given at the end is expected to be the
    // whole text, so the pieces "Hel" and "lo" leave one entry, "Hello".
    if (state == QV_TEXT_STREAM_END) {
        static_cast<Seen*>(user)->stream_texts.emplace_back(text, length);
    }
}

// The order matters: carriage_name uses the values as indexes into its table of names.
enum class Carriage { ws, wss, tcp };

// One fake service per carriage; the WebSocket ones present the test CA's loopback leaf.
class Service {
  public:
    explicit Service(Carriage carriage) : carriage_(carriage) {
        if (carriage == Carriage::tcp) {
            tcp_ = FakeRealtimeServer::start().value();
            return;
        }
        const auto& leaf = trusted_test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
        auto started = FakeRealtimeWebSocketServer::start(
            {carriage == Carriage::wss, leaf.certificate_pem, leaf.key_pem, {}});
        EXPECT_TRUE(started) << started.error();
        ws_ = std::move(*started);
    }

    // Through another name for the loopback address, when one is given.
    TransportLine line(const std::string& host = {}) const {
        // tcp_ being set is what tells the two kinds apart, here and in the methods below, since
        // the constructor fills exactly one of the two pointers.
        if (tcp_) {
            return Tcp{host.empty() ? "127.0.0.1" : host, tcp_->port()};
        }
        if (host.empty()) {
            return WebSocket{ws_->url("/im?v=1")};
        }
        // The fake's own url() is of no use with another host name, so the address is put together
        // here with the same port and path. The scheme must match how the server was started.
        const char* scheme = carriage_ == Carriage::wss ? "wss://" : "ws://";
        return WebSocket{scheme + host + ":" + std::to_string(ws_->port()) + "/im?v=1"};
    }
    // The burst tests read a count above 1 as a reconnection.
    std::size_t connections() const {
        return tcp_ ? tcp_->connection_count() : ws_->connection_count();
    }
    // The index i picks a connection of the fake service; the tests here use 0, the first one.
    bool handshaken(std::size_t i) const { return tcp_ ? tcp_->handshaken(i) : ws_->handshaken(i); }
    std::size_t acks(std::size_t i) const {
        return tcp_ ? tcp_->acks_received(i) : ws_->acks_received(i);
    }
    qv::testing::PeerRecord record(std::size_t i) const {
        return tcp_ ? tcp_->record(i) : ws_->record(i);
    }
    void push(std::size_t i, const qv::testing::OutgoingMessage& message) {
        tcp_ ? tcp_->push_message(i, message) : ws_->push_message(i, message);
    }
    // For the WebSocket carriages only: ws_ is null in a TCP service, and this method does not
    // check.
    void push_packed(std::size_t i, std::span<const qv::testing::OutgoingMessage> messages) {
        ws_->push_messages(i, messages);
    }
    void push_stream(std::size_t i, const qv::testing::OutgoingMessage& message,
                     std::vector<std::string> pieces) {
        tcp_ ? tcp_->push_stream(i, message, std::move(pieces))
             : ws_->push_stream(i, message, std::move(pieces));
    }

  private:
    Carriage carriage_;
    std::unique_ptr<FakeRealtimeServer> tcp_;
    std::unique_ptr<FakeRealtimeWebSocketServer> ws_;
};

class TazuOverHostTransport : public ::testing::Test {
  protected:
    // Creates the client and starts connecting it over the given lines. The transport, its wake
    // descriptor and the callbacks are all in place before the connect call, so no state change or
    // message can come before its recorder. Progress after that is made in poll_until.
    void install(std::vector<TransportLine> lines) {
        client = api().qv_client_create();
        ASSERT_NE(client, nullptr);
        transport = std::make_unique<HostTransport>(std::move(lines));
        seen.transport = transport.get();
        api().qv_client_on_state(client, on_state, &seen);
        api().qv_client_on_persistent_message(client, on_message, &seen);
        api().qv_client_on_sendack(client, on_ack, &seen);
        api().qv_client_on_text_stream(client, on_stream, &seen);
        const qv_transport record = transport_record(*transport);
        ASSERT_EQ(api().qv_client_set_transport(client, &record), QV_OK);
        // As the program installs it: polls sleep on its descriptor.
        ASSERT_EQ(api().qv_client_set_transport_wakeup(client, transport->wake_descriptor()),
                  QV_OK);
        // The host and port serve only the library's own TCP connection.
        const qv_connect_options options{"unused.invalid", 1, "user-1", "token-1",
                                         "device-1",       0, 0};
        ASSERT_EQ(api().qv_client_connect(client, &options), QV_OK);
    }

    // Runs before the fixture's members are destroyed, so the transport and the recorder are both
    // still there while the client shuts down. The client is null if the test ended before install
    // created it.
    void TearDown() override {
        if (client != nullptr) {
            api().qv_client_destroy(client);
        }
    }

    template <class Condition>
    bool poll_until(Condition condition, std::chrono::milliseconds limit = 5s) {
        const auto end = Clock::now() + limit;
        // The condition is tested before the clock, so one that already holds succeeds without a
        // poll, and one met by the last poll still counts even if the limit passed meanwhile.
        while (!condition()) {
            if (Clock::now() >= end) {
                return false;
            }
            api().qv_poll(client, 20);
        }
        return true;
    }

    bool online() {
        return poll_until([&] { return api().qv_client_state(client) == QV_STATE_CONNECTED; });
    }

    Seen seen;
    std::unique_ptr<HostTransport> transport;  // outlives the client that calls it
    qv_client* client = nullptr;
};

class EachCarriage : public TazuOverHostTransport,
                     public ::testing::WithParamInterface<Carriage> {};

TEST_P(EachCarriage, HandshakesSendsReceivesAndStreams) {
    Service service(GetParam());
    install({service.line()});
    ASSERT_TRUE(online());
    ASSERT_TRUE(service.handshaken(0));
    EXPECT_EQ(service.record(0).connect->uid, "user-1");

    const std::string content = R"({"type":1,"content":"over the host transport"})";
    // A sequence number of 0 means the send was not accepted; any other value comes back in the
    // acknowledgement as client_seq.
    const std::uint32_t seq = api().qv_client_send_content(client, "c-1", 1, content.c_str(), 0);
    ASSERT_NE(seq, 0u);
    ASSERT_TRUE(poll_until([&] { return !seen.acks.empty(); }));
    EXPECT_EQ(seen.acks[0].client_seq, seq);
    EXPECT_EQ(seen.acks[0].reason, 1);
    const auto record = service.record(0);
    ASSERT_EQ(record.sends.size(), 1u);
    EXPECT_TRUE(record.sends[0].decrypted && record.sends[0].sign_ok);
    EXPECT_EQ(record.sends[0].content, content);

    service.push(0,
                 {.message_id = 77, .message_seq = 3, .payload = R"({"type":1,"content":"hi"})"});
    service.push_stream(0, {.message_id = 78, .message_seq = 4, .payload = "{}"}, {"Hel", "lo"});
    // The stream was pushed after the plain message, so its end is the last thing to wait for, and
    // both ids are checked at once. The streamed message also reaches on_message, hence 77 and 78.
    ASSERT_TRUE(poll_until([&] { return seen.stream_texts.size() == 1; }));
    EXPECT_EQ(seen.message_ids, (std::vector<std::uint64_t>{77, 78}));
    EXPECT_EQ(seen.payloads[0], R"({"type":1,"content":"hi"})");
    EXPECT_EQ(seen.stream_texts[0], "Hello");
    // The acknowledgements travel back after the callbacks have run, so they need a wait of their
    // own. Two are due: one for each message, not one for each piece of the stream.
    EXPECT_TRUE(poll_until([&] { return service.acks(0) == 2; }));
    EXPECT_EQ(service.connections(), 1u);
}

// Gives the test case a readable suffix in place of an index: Carriage::wss has the value 1 and
// becomes "wss".
std::string carriage_name(const ::testing::TestParamInfo<Carriage>& info) {
    static const char* const names[] = {"ws", "wss", "tcp"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Lines, EachCarriage,
                         ::testing::Values(Carriage::ws, Carriage::wss, Carriage::tcp),
                         carriage_name);

TEST_F(TazuOverHostTransport, AllThreeLinesConnectOnTheFirstToFinish) {
    Service tcp(Carriage::tcp), wss(Carriage::wss), ws(Carriage::ws);
    install({tcp.line(), wss.line(), ws.line()});
    ASSERT_TRUE(online());
    EXPECT_EQ(transport->current_line(), tcp.line());
    EXPECT_EQ(transport->used_lines(), std::set<TransportLine>{tcp.line()});
    EXPECT_TRUE(tcp.handshaken(0));
    // The later lines had not started when the first won.
    EXPECT_EQ(wss.connections() + ws.connections(), 0u);
}

TEST_F(TazuOverHostTransport, NoConnectGoesOverAPlainLineToAnotherHostWhenTlsFails) {
    const std::string far = loopback_alias();
    ASSERT_FALSE(far.empty()) << kNoAliasText;
    using mirvok::testing::LineKind;
    using mirvok::testing::RawLinePeer;
    using mirvok::testing::TestLeaf;
    // Starts a peer that offers TLS with the chosen certificate. Neither use can pass
    // verification: one certificate is self-signed, the other is for a different host name.
    const auto broken_tls = [](TestLeaf leaf) {
        const auto& certificate = trusted_test_ca().leaf(leaf);
        auto peer = RawLinePeer::start(
            {LineKind::SecureWebSocket, certificate.certificate_pem, certificate.key_pem}, {});
        EXPECT_TRUE(peer) << peer.error();
        return std::move(*peer);
    };
    const auto untrusted = broken_tls(TestLeaf::SelfSigned);
    const auto wrong_host = broken_tls(TestLeaf::Localhost);  // valid, but not for `far`
    Service tcp(Carriage::tcp), ws(Carriage::ws);
    // The plain lines stand first and last, so their place in the list cannot be what keeps them
    // from being used.
    install({tcp.line(far), WebSocket{untrusted->url("/im")},
             WebSocket{"wss://" + far + ":" + std::to_string(wrong_host->port()) + "/im"},
             ws.line(far)});
    // The library goes on trying after its back-off; every attempt fails on the TLS lines alone.
    EXPECT_TRUE(poll_until(
        [&] {
            // Two accepts on each peer show that a second round of attempts took place, so the
            // check below covers the retry as well as the first try.
            return untrusted->accept_times().size() >= 2 && wrong_host->accept_times().size() >= 2;
        },
        10s));
    EXPECT_EQ(tcp.connections() + ws.connections(), 0u);
    EXPECT_NE(api().qv_client_state(client), QV_STATE_CONNECTED);
    EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), QV_STATE_CONNECTED), 0);
    EXPECT_GE(std::count(seen.states.begin(), seen.states.end(), QV_STATE_RECONNECTING), 1);
}

// The counterpart of the test above: the same two plain lines to the other host, with no TLS line
// beside them, do carry the session.
TEST_F(TazuOverHostTransport, PlainLinesToAnotherHostCarryTheSessionWhenNothingElseIsOffered) {
    const std::string far = loopback_alias();
    ASSERT_FALSE(far.empty()) << kNoAliasText;
    Service tcp(Carriage::tcp), ws(Carriage::ws);
    install({tcp.line(far), ws.line(far)});
    ASSERT_TRUE(online());
    EXPECT_EQ(transport->current_line(), tcp.line(far));
    EXPECT_EQ(tcp.record(0).connect->uid, "user-1");
}

TEST_F(TazuOverHostTransport, TwoThousandMessagesOverWssArriveAndAreAcknowledgedOnOneConnection) {
    constexpr std::size_t kMessages = 2000;
    Service service(Carriage::wss);
    install({service.line()});
    ASSERT_TRUE(online());
    for (std::size_t i = 0; i < kMessages; ++i) {
        // Ids run from 10000 to 11999 and sequence numbers from 1 to 2000. For i = 7 the payload
        // is {"type":1,"content":"burst 7"}.
        service.push(0, {.message_id = 10'000 + i,
                         .message_seq = static_cast<std::uint32_t>(i + 1),
                         .payload = R"({"type":1,"content":"burst )" + std::to_string(i) + "\"}"});
    }
    ASSERT_TRUE(poll_until([&] { return seen.message_ids.size() == kMessages; }, 60s))
        << seen.message_ids.size() << " received, states " << ::testing::PrintToString(seen.states)
        << ", connections " << service.connections() << ", acks " << service.acks(0);
    // A second connection also ends the wait, so a reconnection shows up at once and not after the
    // full 30 seconds.
    ASSERT_TRUE(
        poll_until([&] { return service.acks(0) == kMessages || service.connections() > 1; }, 30s))
        << service.acks(0) << " acknowledged";
    // Comparing by position rules out a lost, repeated or reordered message, which the count alone
    // would not.
    for (std::size_t i = 0; i < kMessages; ++i) {
        ASSERT_EQ(seen.message_ids[i], 10'000 + i);
    }
    const auto record = service.record(0);
    for (std::size_t i = 0; i < kMessages; ++i) {
        ASSERT_EQ(record.acks[i].message_id, 10'000 + i);
    }
    EXPECT_EQ(service.connections(), 1u);
    EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), QV_STATE_RECONNECTING), 0);
}

// A service that packs its pushes: 200 small messages in one WebSocket message make 200
// acknowledgements, far more than the frame queue holds, out of what the library reads at once.
TEST_F(TazuOverHostTransport, APackedBurstOverWssIsAcknowledgedWholeWithoutAReconnection) {
    constexpr std::size_t kMessages = 200;
    Service service(Carriage::wss);
    install({service.line()});
    ASSERT_TRUE(online());
    std::vector<qv::testing::OutgoingMessage> burst;
    for (std::size_t i = 0; i < kMessages; ++i) {
        burst.push_back({.message_id = 20'000 + i,
                         .message_seq = static_cast<std::uint32_t>(i + 1),
                         .payload = R"({"type":1,"content":")" + std::to_string(i) + "\"}"});
    }
    // All 200 go out in one call, unlike the burst above, which pushes its messages one at a time.
    service.push_packed(0, burst);
    ASSERT_TRUE(
        poll_until([&] { return service.acks(0) == kMessages || service.connections() > 1; }, 30s))
        << seen.message_ids.size() << " received, " << service.acks(0) << " acknowledged, states "
        << ::testing::PrintToString(seen.states) << ", connections " << service.connections();
    // The wait also ends on a second connection, so the count is settled here, before record.acks
    // is indexed up to 199.
    ASSERT_EQ(service.acks(0), kMessages) << "reconnected after " << seen.message_ids.size();
    ASSERT_EQ(seen.message_ids.size(), kMessages);
    const auto record = service.record(0);
    for (std::size_t i = 0; i < kMessages; ++i) {
        ASSERT_EQ(seen.message_ids[i], 20'000 + i);
        ASSERT_EQ(record.acks[i].message_id, 20'000 + i);
    }
    EXPECT_EQ(service.connections(), 1u);
    EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), QV_STATE_RECONNECTING), 0);
}

}  // namespace
}  // namespace mirvok::core::transport
