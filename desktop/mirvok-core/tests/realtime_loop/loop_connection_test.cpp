// The real-time loop's connections, driven through its command queue against the scripted
// service over TCP and wss with libtazu.so (and a stub of it) beside the test program: coming
// online, closes and reconnects, the requests for a fresh endpoint, line switches with their
// commit step, and a connect that fails after the library's session was replaced.
#include <gtest/gtest.h>

#include "loop_test_support.hpp"
#include "testing/fake_realtime_ws_server.hpp"
#include "testing/silent_listener.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::core::realtime {
namespace {

using qv::proto::ReasonCode;
using qv::testing::FakeRealtimeWebSocketServer;
using Strings = std::vector<std::string>;

Url api_base(const std::string& text) {
    auto url = validate_api_base_url(text);
    EXPECT_TRUE(url);
    return *url;
}

TEST_F(LoopTest, ComesOnlineOverTcpAndWssAndKeepsTheWebSocketLinePastItsWatchdog) {
    const auto& leaf =
        mirvok::testing::trusted_test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
    auto tcp = start_server();
    auto started =
        FakeRealtimeWebSocketServer::start({true, leaf.certificate_pem, leaf.key_pem, {}});
    ASSERT_TRUE(started) << started.error();
    auto& wss = *started;
    start();

    send(RealtimeCommand::Connect{tcp_endpoint(tcp->port())});
    ASSERT_EQ(next_matching("84 3"), "84 3");
    EXPECT_EQ(log, (Strings{"84 1", "84 2", "3 false", "84 3"}));
    EXPECT_TRUE(tcp->handshaken(0));

    // Online, a plain connect is ignored; one with an API base for another endpoint is not.
    log.clear();
    send(RealtimeCommand::Connect{ws_endpoint({wss->url("/im")})});
    EXPECT_TRUE(take_for(300ms).empty());
    EXPECT_EQ(wss->connection_count(), 0u);
    send(RealtimeCommand::ConnectWithApiBase{ws_endpoint({wss->url("/im")}), api_base(kServer)});
    ASSERT_EQ(next_matching("84 3"), "84 3");
    EXPECT_EQ(logged("3 "), Strings{"3 false"});
    EXPECT_TRUE(wss->handshaken(0));

    // The transport's 5 s session watchdog would drop a line nobody marked established.
    EXPECT_EQ(take_for(6s), Strings{});
    EXPECT_EQ(wss->connection_count(), 1u);
    EXPECT_FALSE(wss->closed(0));
}

TEST_F(LoopTest, FiveSecondsOfReconnectingAskOnceForAFreshEndpoint) {
    auto server = start_server();
    start();
    connect_online(tcp_endpoint(server->port()));
    server.reset();  // every reconnect attempt is refused from now on
    ASSERT_EQ(next_matching("84 4"), "84 4");

    clock.advance(4900ms);
    EXPECT_TRUE(requests_for(main_requests, 200ms).empty());
    clock.advance(100ms);
    EXPECT_EQ(requests_for(main_requests, 500ms),
              std::vector<WorkerRequestKind>{WorkerRequestKind::Connect});
    EXPECT_EQ(next_matching("3 "), "3 true");

    // Further reconnecting does not arm the deadline again before the line is back.
    clock.advance(20s);
    EXPECT_TRUE(requests_for(main_requests, 500ms).empty());
    EXPECT_EQ(logged("3 ").size(), 2u);
}

TEST_F(LoopTest, ClosesReportTheirReasonAndAskForAFreshEndpointWhenTheyMust) {
    struct Case {
        ReasonCode reason;
        Strings texts;
        bool unavailable;
        bool connect_request;
    };
    const std::vector<Case> cases = {
        {ReasonCode::AuthFailed, {"135 im_connection 身份验证失败，请检查登录状态"}, true, true},
        {ReasonCode::SignedInElsewhere,
         {"135 im_connection 账号已在其他设备登录，请重新登录"},
         false,
         true},
        {static_cast<ReasonCode>(6), {}, false, false},
        {static_cast<ReasonCode>(17), {}, false, false},
        {static_cast<ReasonCode>(18), {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        auto server = start_server();
        start();
        connect_online(tcp_endpoint(server->port()));
        log.clear();
        server->send_disconnect(0, c.reason);
        const bool ends = c.connect_request;
        ASSERT_FALSE(next_matching(ends ? "84 5" : "84 4").empty());
        take_for(300ms);
        EXPECT_EQ(logged("135"), c.texts);
        EXPECT_EQ(logged("3 true").size(), c.unavailable ? 1u : 0u);
        const auto requests = requests_for(main_requests, 300ms);
        EXPECT_EQ(requests.size(), c.connect_request ? 1u : 0u);
        stop();
        thread = {};
        log.clear();
    }
}

TEST_F(LoopTest, ALineSwitchToTheLineInUseRepliesDoneAndKeepsTheConnection) {
    auto server = start_server();
    start();
    connect_online(tcp_endpoint(server->port()));
    log.clear();
    auto [reply, answer] = bounded<expected<void, std::string>>(1);
    auto [commit, committed] = bounded<std::monostate>(1);
    send(RealtimeCommand::SwitchLine{std::move(reply), std::move(committed),
                                     tcp_endpoint(server->port()), api_base(kServer)});
    const auto answered = answer.receive_until(std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->has_value());
    ASSERT_TRUE(commit.try_send(std::monostate{}));
    EXPECT_EQ(take_for(300ms), Strings{});
    EXPECT_EQ(server->connection_count(), 1u);
}

struct SwitchOutcome {
    std::string reply;  // "done" or the error text
};

class LineSwitchLoopTest : public LoopTest {
  protected:
    // Sends the switch and, while it waits, moves the loop's clock on.
    SwitchOutcome switch_to(const ImEndpoint& target, bool commit_it) {
        auto [reply, answer] = bounded<expected<void, std::string>>(1);
        auto [commit, committed] = bounded<std::monostate>(1);
        send(RealtimeCommand::SwitchLine{std::move(reply), std::move(committed), target,
                                         api_base("https://next.example.com/v1")});
        std::optional<expected<void, std::string>> answered;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            auto got = answer.receive_until(std::chrono::steady_clock::now() + 20ms);
            if (got) {
                answered = std::move(*got);
            } else {
                clock.advance(100ms);
            }
        }
        EXPECT_TRUE(answered) << "no reply";
        if (commit_it && answered && answered->has_value()) {
            EXPECT_TRUE(commit.try_send(std::monostate{}));
        }
        commit.close();
        if (!answered) {
            return {"none"};
        }
        return {answered->has_value() ? "done" : answered->error()};
    }
};

TEST_F(LineSwitchLoopTest, ACommittedSwitchMovesToTheNewLine) {
    auto old_line = start_server();
    auto new_line = start_server();
    start();
    connect_online(tcp_endpoint(old_line->port()));
    log.clear();
    EXPECT_EQ(switch_to(tcp_endpoint(new_line->port()), true).reply, "done");
    ASSERT_EQ(next_matching("84 3"), "84 3");
    EXPECT_EQ(logged("3 "), Strings{"3 false"});
    EXPECT_TRUE(new_line->handshaken(0));
    // The new line is the current one: connecting to it again while online changes nothing.
    log.clear();
    send(RealtimeCommand::ConnectWithApiBase{tcp_endpoint(new_line->port()), api_base(kServer)});
    EXPECT_EQ(take_for(300ms), Strings{});
    EXPECT_EQ(new_line->connection_count(), 1u);
}

TEST_F(LineSwitchLoopTest, AFailedSwitchReturnsToThePreviousLine) {
    auto old_line = start_server();
    auto refusing = start_server({.connack_reason = ReasonCode::AuthFailed});
    auto uncommitted = start_server();
    mirvok::testing::SilentListener silent;
    start();
    connect_online(tcp_endpoint(old_line->port()));

    struct Case {
        const char* what;
        ImEndpoint target;
        bool commit;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"refused", tcp_endpoint(refusing->port()), true, "目标线路无法连接 IM，已保留原线路"},
        {"silent", tcp_endpoint(silent.port), true, "目标线路连接 IM 超时，已保留原线路"},
        {"not committed", tcp_endpoint(uncommitted->port()), false, "done"},
    };
    std::size_t old_connections = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_EQ(switch_to(c.target, c.commit).reply, c.reply);
        ASSERT_EQ(next_matching("84 3"), "84 3") << "back online on the old line";
        EXPECT_EQ(old_line->connection_count(), ++old_connections);
    }
}

TEST_F(LineSwitchLoopTest, AFailedSwitchWithoutAnEarlierLineStopsPolling) {
    auto refusing = start_server({.connack_reason = ReasonCode::AuthFailed});
    auto later = start_server();
    start();
    EXPECT_EQ(switch_to(tcp_endpoint(refusing->port()), true).reply,
              "目标线路无法连接 IM，已保留原线路");
    EXPECT_EQ(take_for(300ms), (Strings{"84 0", "3 true"}));
    // Not polling: the loop waits for commands, and a connect starts it again.
    connect_online(tcp_endpoint(later->port()));
}

// A library whose connect returns 99 after it replaced its session with a new transport: the
// loop counts that as a reported state 0 rather than keep a connection that is gone.
TEST_F(LoopTest, AConnectThatFailsAfterTheSessionWasReplacedReportsStateZero) {
    start({.library = "libstub-tazu-client-99.so"});
    send(RealtimeCommand::Connect{tcp_endpoint(1)});
    EXPECT_EQ(take_for(300ms), (Strings{"135 connect IM 连接失败（99）"}));
    send(RealtimeCommand::Connect{ws_endpoint({"wss://127.0.0.1:1/im"})});
    EXPECT_EQ(take_for(300ms), (Strings{"135 connect IM 连接失败（99）", "84 0"}));
}

}  // namespace
}  // namespace mirvok::core::realtime
