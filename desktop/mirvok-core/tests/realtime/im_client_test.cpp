// `ImClient` over the real libtazu.so (and variants and stubs of it) against the scripted
// real-time service on loopback: creating and connecting, sends and their acknowledgements,
// every failure text of the owner, the host transport's ws/wss lines and the way back to TCP,
// line switches, and dropping a client in the middle of its I/O.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../transport/transport_test_support.hpp"
#include "im_client_test_support.hpp"
#include "mirvok/json_text.hpp"
#include "net/unique_fd.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/fake_realtime_ws_server.hpp"
#include "testing/silent_listener.hpp"
#include "testing/test_ca.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::core::realtime {
namespace {

using qv::testing::FakeRealtimeServer;
using qv::testing::FakeRealtimeWebSocketServer;
using qv::testing::PeerScript;

// Has a return value, so it can only use EXPECT: gtest's ASSERT macros need a function returning
// void. A failed start is recorded with its message before the value is taken.
std::unique_ptr<FakeRealtimeServer> start_server(PeerScript script = {}) {
    auto server = FakeRealtimeServer::start(script);
    EXPECT_TRUE(server) << server.error().message();
    return std::move(server.value());
}

// With RTLD_NOLOAD, dlopen maps nothing and gives a handle only if the library is already in the
// process. That handle raises the reference count, so it is closed again; otherwise asking would
// itself keep the library loaded.
bool is_loaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

TEST(ImClientTest, ConnectsOverTcpWithTheEndpointAndReportsEveryState) {
    auto server = start_server();
    Harness harness;
    ASSERT_TRUE(harness.client);
    EXPECT_EQ(harness.client->uid(), "");
    ImEndpoint endpoint = tcp_endpoint(server->port());
    endpoint.uid = "用户-1";
    // In "84 1" the first number is the event kind of a connection state and the second is the
    // state. The exact list also fails on an event of another kind in between, because the harness
    // describes whatever it takes.
    EXPECT_EQ(harness.connect(endpoint), (std::vector<std::string>{"84 1", "84 2", "84 3"}));
    EXPECT_EQ(harness.client->uid(), "用户-1");
    // A plain TCP line runs on the library's own connection, so no host transport is installed.
    EXPECT_EQ(harness.client->transport(), nullptr);
    const auto connect = server->record(0).connect;
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->uid, "用户-1");
    EXPECT_EQ(connect->token, "token-1");
    EXPECT_EQ(connect->device_id, "device-1");
    EXPECT_EQ(connect->device_kind, 2);
    EXPECT_EQ(connect->connect_value, 0u);
}

TEST(ImClientTest, SendsReachTheServiceAndTheirAcknowledgementsComeBack) {
    // The service answers sends with a refusal on purpose. Finding NoSendPermission in the
    // acknowledgement shows that the reason really came back from the service and is not a default
    // success.
    auto server = start_server({.sendack_reason = qv::proto::ReasonCode::NoSendPermission});
    Harness harness;
    ASSERT_TRUE(harness.client);
    harness.connect(tcp_endpoint(server->port()));
    ASSERT_TRUE(server->handshaken(0));

    const std::string number = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* what;
        std::string content;
        SendContent kind;
        std::optional<std::string> client_msg_no;
        std::uint8_t flag;
        // The exact bytes the service must receive after decoding; the key order in them matters,
        // as the comparison is between strings.
        std::string on_the_wire;
        bool bit7;
    };
    // Rows one and three are both text but take different routes. With a message number the
    // client's JSON has "type" first; without one the library wraps the text and "content" comes
    // first. Payload rows must arrive unchanged. The flag alternates between 1 and 0 independently
    // of the number, so bit 7 is checked with and without one.
    const std::vector<Case> cases = {
        {"text with a number", "你好 \"x\"", SendContent::Text, number, 1,
         R"({"type":1,"content":"你好 \"x\""})", true},
        {"payload with a number", R"({"type":2,"url":"file/preview/a.png"})", SendContent::Payload,
         number, 0, R"({"type":2,"url":"file/preview/a.png"})", false},
        {"text wrapped by the library", "plain", SendContent::Text, std::nullopt, 0,
         R"({"content":"plain","type":1})", false},
        {"payload without a number", R"({"type":1,"content":"p"})", SendContent::Payload,
         std::nullopt, 1, R"({"type":1,"content":"p"})", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const auto seq = harness.client->send("c-9", 2, c.content, c.kind, c.client_msg_no, c.flag);
        ASSERT_TRUE(seq) << seq.error();
        // Waiting for the acknowledgement before the next send keeps the cases apart: in round i
        // the service has recorded exactly i + 1 sends and the last one belongs to this case.
        const auto acks = harness.poll_until(
            [](const WorkerEvent& e) { return e.kind() == WorkerEventKind::SendAck; });
        ASSERT_FALSE(acks.empty());
        const auto* ack = as<WorkerEvent::SendAck>(*acks.back());
        ASSERT_NE(ack, nullptr);
        // The sequence number returned by send is what ties an acknowledgement to its message.
        EXPECT_EQ(ack->client_seq, *seq);
        EXPECT_EQ(ack->reason, static_cast<std::uint8_t>(qv::proto::ReasonCode::NoSendPermission));
        const auto record = server->record(0);
        ASSERT_EQ(record.sends.size(), i + 1);
        const auto& sent = record.sends.back();
        EXPECT_EQ(sent.content, c.on_the_wire);
        EXPECT_EQ(sent.packet.channel_id, "c-9");
        EXPECT_EQ(sent.packet.channel_type, 2);
        // Flag 1 must show up as the top bit of the setting byte, flag 0 must leave it clear. The
        // other bits are not compared.
        EXPECT_EQ((sent.packet.setting & 0x80) != 0, c.bit7);
        // Without a number from the caller the test makes no claim about the one on the wire.
        if (c.client_msg_no) {
            EXPECT_EQ(sent.packet.client_msg_no, *c.client_msg_no);
        }
    }
}

TEST(ImClientTest, SendFailuresAreTexts) {
    Harness harness;
    ASSERT_TRUE(harness.client);
    // Not connected: the library sends nothing.
    const auto unconnected =
        harness.client->send("c-1", 1, "hello", SendContent::Text, std::nullopt, 0);
    ASSERT_FALSE(unconnected);
    EXPECT_EQ(unconnected.error(), "发送失败，请检查 IM 连接");
    // The length is passed explicitly because a std::string built from the bare literal would end
    // at the NUL. The client is still unconnected here, so getting this text and not the
    // connection one shows that the strings are checked before the send can fail.
    const auto nul_channel =
        harness.client->send(std::string("c\0", 2), 1, "hello", SendContent::Text, std::nullopt, 0);
    ASSERT_FALSE(nul_channel);
    EXPECT_EQ(nul_channel.error(), "输入包含无效字符");
    const auto nul_number =
        harness.client->send("c-1", 1, "hello", SendContent::Payload, std::string("a\0b", 3), 0);
    ASSERT_FALSE(nul_number);
    EXPECT_EQ(nul_number.error(), "输入包含无效字符");
}

TEST(ImClientTest, CreationFailsWithTheBindersOrItsOwnText) {
    // The sender is passed by copy to the attempts below, so one queue serves them all, and the
    // receiver stays alive until the end of the test.
    auto [sender, receiver] = unbounded<std::unique_ptr<WorkerEvent>>();
    const std::string null_create = beside("libstub-tazu-null-create.so");
    const auto refused = ImClient::create_from(null_create, sender);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法创建 IM 客户端");
    // A library that loads but gives no client must be unloaded again, not left behind in the
    // process.
    EXPECT_FALSE(is_loaded(null_create));
    const auto wrong_version = ImClient::create_from(beside("libstub-tazu-2.0.0.so"), sender);
    ASSERT_FALSE(wrong_version);
    // A failure while binding is passed on with the library's path in front, unlike the client's
    // own text above, which has none.
    EXPECT_EQ(wrong_version.error(),
              beside("libstub-tazu-2.0.0.so") + ": 不支持的 SDK ABI 版本 2.0.0");
    // Beside the test program lies the real library, which `create` finds by itself.
    EXPECT_TRUE(ImClient::create(sender));
}

TEST(ImClientTest, WebSocketLinesNeedTheTransportExport) {
    auto server = start_server();
    Harness harness("libtazu-no-set-transport.so");
    ASSERT_TRUE(harness.client);
    // Nothing needs to listen on port 1: the refusal comes before an address is dialled.
    ImEndpoint endpoint = ws_endpoint({"wss://127.0.0.1:1/im"});
    const auto refused = harness.client->connect(endpoint);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "当前 IM SDK 无法接入 WS/WSS 线路");
    // The attempt ended before the uid was taken and the library was never asked to connect.
    EXPECT_EQ(harness.client->uid(), "");
    EXPECT_TRUE(describe_all(harness.poll_for(100ms)).empty());

    // With a TCP line the library's own connection carries it.
    endpoint.tcp_host = "127.0.0.1";
    endpoint.tcp_port = server->port();
    EXPECT_EQ(harness.connect(endpoint), (std::vector<std::string>{"84 1", "84 2", "84 3"}));
    EXPECT_EQ(harness.client->transport(), nullptr);
    EXPECT_TRUE(server->handshaken(0));
}

// Fixes the order inside connect: the uid is stored first, then the strings are checked. A missing
// transport export, in the test before, is found earlier still and leaves the uid empty.
TEST(ImClientTest, AnEmbeddedNulFailsAfterTheUidWasTaken) {
    Harness harness;
    ASSERT_TRUE(harness.client);
    ImEndpoint endpoint = tcp_endpoint(1);
    endpoint.uid = "user-2";
    // Seven characters: "dev", the NUL and "ice". The explicit length keeps the part after the
    // NUL.
    endpoint.device_id = std::string("dev\0ice", 7);
    const auto refused = harness.client->connect(endpoint);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "输入包含无效字符");
    EXPECT_EQ(harness.client->uid(), "user-2");
    EXPECT_TRUE(describe_all(harness.poll_for(100ms)).empty());  // connect was never called
}

// A stub whose connect returns 99 and whose transport export succeeds once, then returns 99.
TEST(ImClientTest, RefusedLibraryCallsKeepTheInstalledTransport) {
    Harness harness("libstub-tazu-client-99.so");
    ASSERT_TRUE(harness.client);
    const ImEndpoint endpoint = ws_endpoint({"wss://127.0.0.1:1/im"});
    // The one successful export call is used up here. The transport is installed, then the
    // library's connect returns 99, and that code appears in the text.
    const auto first = harness.client->connect(endpoint);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "IM 连接失败（99）");
    // Kept as an address, so the checks below can tell the same transport from a new one with
    // equal lines.
    transport::HostTransport* installed = harness.client->transport();
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->lines(),
              (std::vector<TransportTarget>{transport::WebSocket{"wss://127.0.0.1:1/im"}}));

    // Here the export itself returns 99. The client must keep the old transport and the old uid,
    // which shows that a new uid is stored only after the transport has been accepted.
    ImEndpoint other = endpoint;
    other.uid = "user-2";
    other.ws_urls = {"ws://127.0.0.1:2/im"};
    const auto replaced = harness.client->connect(other);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "当前 IM SDK 无法接入 WS/WSS 线路");
    EXPECT_EQ(harness.client->transport(), installed);
    EXPECT_EQ(harness.client->uid(), "user-1");

    // Leaving the host transport also goes through the export, which still returns 99. The attempt
    // ends with the text for the way back to TCP and not with "IM 连接失败（99）", so the library's
    // connect was not reached.
    const auto back_to_tcp = harness.client->connect(tcp_endpoint(9));
    ASSERT_FALSE(back_to_tcp);
    EXPECT_EQ(back_to_tcp.error(), "无法切换到 IM TCP 线路");
    EXPECT_EQ(harness.client->transport(), installed);
}

// With both kinds of line and the export present, the host transport carries the TCP line as well,
// ahead of the WebSocket addresses in their given order. With only a TCP line no transport would
// be made.
TEST(ImClientTest, TargetsListTheTcpLineFirstWhenThereIsOne) {
    Harness harness("libstub-tazu-client-99.so");
    ASSERT_TRUE(harness.client);
    ImEndpoint endpoint = tcp_endpoint(7000);
    endpoint.ws_urls = {"wss://a.example/im", "ws://b.example/im"};
    // The stub's connect returns 99, so this fails by design. The transport is installed before
    // that call and its lines can still be read.
    EXPECT_FALSE(harness.client->connect(endpoint));
    ASSERT_NE(harness.client->transport(), nullptr);
    EXPECT_EQ(harness.client->transport()->lines(),
              (std::vector<TransportTarget>{transport::Tcp{"127.0.0.1", 7000},
                                            transport::WebSocket{"wss://a.example/im"},
                                            transport::WebSocket{"ws://b.example/im"}}));
}

TEST(ImClientTest, ConnectsOverWebSocketLinesAndReturnsToTcp) {
    const auto& leaf =
        mirvok::testing::trusted_test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
    // Started before the loop but left alone until the end, so the handshake on connection 0 below
    // can only come from the return to TCP.
    auto tcp = start_server();
    Harness harness;
    ASSERT_TRUE(harness.client);
    // One client goes through both rounds, so the second has to replace a transport that is
    // already installed. The service of a round ends with that round.
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "wss" : "ws");
        auto started =
            FakeRealtimeWebSocketServer::start({tls, leaf.certificate_pem, leaf.key_pem, {}});
        ASSERT_TRUE(started) << started.error();
        auto& ws = *started;
        const auto states = harness.connect(ws_endpoint({ws->url("/im")}));
        ASSERT_FALSE(states.empty());
        // Only the last state is fixed. The harness stops at state 3 or gives up after its limit,
        // so another last state means that the line never connected.
        EXPECT_EQ(states.back(), "84 3");
        ASSERT_NE(harness.client->transport(), nullptr);
        EXPECT_TRUE(ws->handshaken(0));
        harness.client->transport()->mark_established();
    }

    const auto states = harness.connect(tcp_endpoint(tcp->port()));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), "84 3");
    EXPECT_EQ(harness.client->transport(), nullptr);
    EXPECT_TRUE(tcp->handshaken(0));
}

// The WebSocket service tells its owner of each admitted CONNECT once, with the connection's
// index and uid; a refused one is never told, and later messages on a connection are not a new
// sign-in.
TEST(ImClientTest, TheWebSocketServiceIsToldOfEachSignInOnce) {
    // The callback below writes on the service's thread while the test reads, hence the lock. Both
    // variables are declared before the service and so outlive it; the callback holds references
    // to them.
    std::mutex told_mutex;
    std::vector<std::pair<std::size_t, std::string>> told;
    PeerScript script;
    script.admit = [](const qv::proto::ConnectPacket& connect) {
        return connect.uid == "user-1" ? qv::proto::ReasonCode::Success
                                       : qv::proto::ReasonCode::AuthFailed;
    };
    auto started = FakeRealtimeWebSocketServer::start(
        {false,
         "",
         "",
         script,
         {},
         0,
         [&](std::size_t index, const qv::proto::ConnectPacket& connect) {
             const std::lock_guard lock(told_mutex);
             told.emplace_back(index, connect.uid);
         }});
    ASSERT_TRUE(started) << started.error();
    auto& ws = *started;
    // Returns a copy made under the lock, so a result can be kept and compared with a later one.
    const auto told_now = [&] {
        const std::lock_guard lock(told_mutex);
        return told;
    };
    {
        Harness refused;
        ASSERT_TRUE(refused.client);
        ImEndpoint endpoint = ws_endpoint({ws->url("/im")});
        endpoint.uid = "user-2";
        // Success here means only that the attempt has begun. The refusal arrives later, while
        // polling.
        ASSERT_TRUE(refused.client->connect(endpoint));
        // The harness's own connect would wait its full limit for a state 3 that never comes. This
        // waits for the CONNECT at the service instead, polling the client inside the condition
        // because its I/O needs that. The count is checked first, so record 0 exists when it is
        // read.
        ASSERT_TRUE(mirvok::testing::wait_until(
            [&] {
                refused.client->poll(5);
                return ws->connection_count() > 0 && ws->record(0).connect.has_value();
            },
            10s));
        EXPECT_FALSE(ws->handshaken(0));
    }
    Harness harness;
    ASSERT_TRUE(harness.client);
    const auto states = harness.connect(ws_endpoint({ws->url("/im")}));
    ASSERT_FALSE(states.empty());
    ASSERT_EQ(states.back(), "84 3");
    // Connections are handled in order on the service's one thread: the refused ones came first.
    ASSERT_TRUE(mirvok::testing::wait_until([&] { return !told_now().empty(); }, 10s));
    const auto first = told_now();
    // One entry is enough to prove that the refused user was not told, since that connection was
    // handled earlier.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].second, "user-1");
    // The index is taken from the callback and not assumed to be 1, because the refused client may
    // have connected more than once.
    EXPECT_TRUE(ws->handshaken(first[0].first));
    EXPECT_FALSE(ws->handshaken(0));

    harness.client->transport()->mark_established();
    const auto seq = harness.client->send("c-1", 1, "hello", SendContent::Text, std::nullopt, 0);
    ASSERT_TRUE(seq) << seq.error();
    ASSERT_TRUE(mirvok::testing::wait_until(
        [&] {
            harness.client->poll(5);
            return ws->sends_received(first[0].first) == 1;
        },
        10s));
    // After an ordinary message has arrived on the same connection the list must still equal the
    // first copy.
    EXPECT_EQ(told_now(), first);
}

using mirvok::testing::SilentListener;

// Starts from a client that is connected to an old line, since a line switch is judged against
// one. The command queue is passed to the wait but nothing is put into it; the tests only differ
// in whether it is open or closed.
class LineSwitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_line = start_server();
        ASSERT_TRUE(harness.client);
        const auto states = harness.connect(tcp_endpoint(old_line->port()));
        ASSERT_FALSE(states.empty());
        ASSERT_EQ(states.back(), "84 3");
        auto [sender, receiver] = bounded<RealtimeCommand>(64);
        command_sender = std::move(sender);
        commands = std::move(receiver);
    }

    expected<void, std::string> switch_to(std::uint16_t port, const SteadyNow& now) {
        // Only starts the new attempt. The wait after it decides the outcome and moves the events
        // it takes into `deferred`.
        const auto connected = harness.client->connect(tcp_endpoint(port));
        EXPECT_TRUE(connected) << connected.error();
        return harness.client->await_line_switch(harness.events, commands, deferred, now);
    }

    // Declared before the harness, so the client is destroyed before the service it was connected
    // to.
    std::unique_ptr<FakeRealtimeServer> old_line;
    Harness harness;
    Sender<RealtimeCommand> command_sender;
    Receiver<RealtimeCommand> commands;
    Events deferred;
};

TEST_F(LineSwitchTest, ANewLineThatConnectsKeepsEveryEventForTheLoop) {
    auto new_line = start_server();
    const auto switched = switch_to(new_line->port(), &std::chrono::steady_clock::now);
    ASSERT_TRUE(switched) << switched.error();
    const auto lines = describe_all(deferred);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "84 3");
    // The earlier states must be kept too, not just the one that ended the wait.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "84 1"), lines.end());
    EXPECT_TRUE(new_line->handshaken(0));
    // The wait has moved the events from the SDK queue to `deferred`, so the loop finds them in
    // one place.
    EXPECT_TRUE(harness.take().empty());
}

TEST_F(LineSwitchTest, ARefusedConnackKeepsTheOldLine) {
    auto new_line = start_server({.connack_reason = qv::proto::ReasonCode::AuthFailed});
    const auto switched = switch_to(new_line->port(), &std::chrono::steady_clock::now);
    ASSERT_FALSE(switched);
    // A refusal has its own text, different from the timeout's, and ends the wait by a state and
    // not by the clock.
    EXPECT_EQ(switched.error(), "目标线路无法连接 IM，已保留原线路");
    const auto lines = describe_all(deferred);
    ASSERT_FALSE(lines.empty());
    // Two closing states are accepted here, since the text is the same for both.
    EXPECT_TRUE(lines.back() == "84 4" || lines.back() == "84 5") << lines.back();
}

TEST_F(LineSwitchTest, ASilentLineTimesOutOnTheReplaceableClock) {
    SilentListener silent;
    // Each reading of the clock moves it 100 ms: the 3 s pass within some 30 polls.
    auto virtual_now = std::chrono::steady_clock::now();
    int readings = 0;
    const SteadyNow now = [&] {
        ++readings;
        return virtual_now += 100ms;
    };
    const auto started = std::chrono::steady_clock::now();
    const auto switched = switch_to(silent.port, now);
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.error(), "目标线路连接 IM 超时，已保留原线路");
    // The 3 s limit would take longer than this in real time, so finishing within 2 s proves that
    // the wait measures with the clock it was given.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // The other side of the same check: 30 readings of 100 ms make 3 s, so fewer would mean that
    // the wait gave up early.
    EXPECT_GE(readings, 30);
    const auto lines = describe_all(deferred);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "84 3"), 0);
}

TEST_F(LineSwitchTest, AClosedCommandQueueEndsTheWait) {
    // Closed before the switch starts. The new line would accept the client, so only the closed
    // queue can end this wait.
    command_sender.close();
    auto new_line = start_server();
    const auto switched = switch_to(new_line->port(), &std::chrono::steady_clock::now);
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.error(), "目标线路连接 IM 超时，已保留原线路");
    // Nothing was deferred: the closed queue is noticed before an event is moved over. The caller
    // gets the same text as for a timeout.
    EXPECT_TRUE(deferred.empty());
}

// Dropped right after starting I/O of every kind: a name lookup, a TCP handshake with
// messages waiting, a send in flight, a wss attempt through the host transport. The context
// (and with it the queue's last sender) goes only after the client.
TEST(ImClientDropTest, DroppingWithIoPendingReleasesEverything) {
    const auto& leaf =
        mirvok::testing::trusted_test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
    // Both services are declared outside the loop, so they outlive the clients dropped in it.
    auto server = start_server();
    auto ws = FakeRealtimeWebSocketServer::start({true, leaf.certificate_pem, leaf.key_pem, {}});
    ASSERT_TRUE(ws) << ws.error();
    enum class Pending { Lookup, Handshake, Send, WebSocket };
    for (const Pending pending :
         {Pending::Lookup, Pending::Handshake, Pending::Send, Pending::WebSocket}) {
        SCOPED_TRACE(static_cast<int>(pending));
        auto harness = std::make_unique<Harness>();
        ASSERT_TRUE(harness->client);
        ImEndpoint endpoint = tcp_endpoint(server->port());
        if (pending == Pending::Lookup) {
            // A name in place of the numeric address, so the attempt has to begin with a lookup.
            endpoint.tcp_host = "localhost";
        } else if (pending == Pending::WebSocket) {
            endpoint = ws_endpoint({(*ws)->url("/im")});
        }
        ASSERT_TRUE(harness->client->connect(endpoint));
        if (pending == Pending::Send) {
            harness->poll_until([](const WorkerEvent& e) { return is_state(e, 3); });
            for (std::uint64_t id = 1; id <= 50; ++id) {
                // Earlier rounds may have left connections at the service too; the newest one, at
                // count - 1, belongs to this client.
                server->push_message(server->connection_count() - 1,
                                     {.message_id = id,
                                      .message_seq = static_cast<std::uint32_t>(id),
                                      .payload = R"({"type":1,"content":"x"})"});
            }
            // No poll follows, so the client is dropped with this send unfinished and the pushed
            // messages still untaken.
            ASSERT_TRUE(harness->client->send("c-1", 1, std::string(4000, 'a'), SendContent::Text,
                                              std::nullopt, 0));
        } else {
            // A single poll sets the attempt going without waiting for it to finish.
            harness->client->poll(0);
        }
        // The receiver is moved out first so that the queue can still be read once the client is
        // gone.
        SdkEventReceiver events = std::move(harness->events);
        harness->client.reset();
        while (events.try_receive()) {
        }
        // The loop above stops both on an empty queue and on an ended one. Asking once more tells
        // them apart: Ended means that no sender is left, so the client's context has really been
        // released.
        const auto end = events.try_receive();
        ASSERT_FALSE(end);
        EXPECT_EQ(end.error(), ReceiveError::Ended);
    }
}

}  // namespace
}  // namespace mirvok::core::realtime
