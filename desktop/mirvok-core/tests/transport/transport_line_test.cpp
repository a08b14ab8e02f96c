// Reading WebSocket addresses, building the endpoint's lines, what counts as loopback, and which
// lines attempts may use beside a "wss" line.
#include "mirvok-core/transport/transport_line.hpp"

#include <gtest/gtest.h>

namespace mirvok::core::transport {
namespace {

TEST(WebSocketTarget, ReadsHostPortHeaderAndTarget) {
    const struct {
        const char* url;
        bool secure;
        const char* host;
        std::uint16_t port;
        const char* host_header;
        const char* target;
    } cases[] = {
        {"ws://127.0.0.1/x?y=1", false, "127.0.0.1", 80, "127.0.0.1", "/x?y=1"},
        {"wss://Example.COM", true, "example.com", 443, "example.com", "/"},
        {"wss://[::1]:9443/im", true, "::1", 9443, "[::1]:9443", "/im"},
        {"ws://localhost:8080/a/b?token=no#frag", false, "localhost", 8080, "localhost:8080",
         "/a/b?token=no"},
        {"ws://h:80/", false, "h", 80, "h", "/"},  // the default port is not written
    };
    for (const auto& c : cases) {
        const auto target = websocket_target(c.url);
        // The checks below read through the result, so an address that fails to parse has to end
        // the test here.
        ASSERT_TRUE(target) << c.url;
        EXPECT_EQ(target->secure, c.secure) << c.url;
        EXPECT_EQ(target->host, c.host) << c.url;
        EXPECT_EQ(target->port, c.port) << c.url;
        EXPECT_EQ(target->host_header, c.host_header) << c.url;
        EXPECT_EQ(target->target, c.target) << c.url;
    }
    // Another scheme, a missing host and text without a scheme are all refused, not filled in with
    // defaults.
    for (const char* bad : {"http://example.com/", "tcp://1.2.3.4:5", "ws://", "not a url", ""}) {
        EXPECT_FALSE(websocket_target(bad)) << bad;
    }
}

// Whole vectors are compared, so the order of the lines counts as well as their content.
TEST(EndpointLines, TcpFirstWhenItHasAPortThenTheAddressesInOrder) {
    const std::vector<std::string> addresses{"wss://h/s", "ws://h/p"};
    EXPECT_EQ(endpoint_lines("h", 5100, addresses),
              (std::vector<TransportLine>{Tcp{"h", 5100}, WebSocket{"wss://h/s"},
                                          WebSocket{"ws://h/p"}}));
    // Port 0 means there is no TCP line: the same host and addresses now give just the two
    // WebSocket lines.
    EXPECT_EQ(endpoint_lines("h", 0, addresses),
              (std::vector<TransportLine>{WebSocket{"wss://h/s"}, WebSocket{"ws://h/p"}}));
}

TEST(LoopbackHost, OnlyLocalhostAndLoopbackAddresses) {
    for (const char* yes : {"localhost", "LocalHost", "127.0.0.1", "127.9.8.7", "::1", "[::1]",
                            "::ffff:127.0.0.1", "[::ffff:127.0.0.1]", "::ffff:7f00:2"}) {
        EXPECT_TRUE(is_loopback_host(yes)) << yes;
    }
    // These sit just outside the rule: a name that merely begins with "localhost", the first
    // address after 127.x.x.x, mapped forms of ordinary addresses, and the neighbour of ::1.
    for (const char* no : {"128.0.0.1", "10.0.0.1", "localhost.example.com", "example.com",
                           "::ffff:10.0.0.1", "::ffff:128.0.0.1", "::2", ""}) {
        EXPECT_FALSE(is_loopback_host(no)) << no;
    }
}

TEST(UsableLines, PlainLinesToOtherHostsAreDroppedBesideASecureLine) {
    const TransportLine tcp_far = Tcp{"im.example.com", 5100};
    const TransportLine tcp_near = Tcp{"127.0.0.1", 5100};
    const TransportLine tcp_mapped = Tcp{"::ffff:127.0.0.1", 5100};
    const TransportLine wss_far = WebSocket{"wss://im.example.com/ws"};
    const TransportLine ws_far = WebSocket{"ws://im.example.com/ws"};
    const TransportLine wss_near = WebSocket{"wss://localhost:9443/ws"};
    const TransportLine ws_near = WebSocket{"ws://127.0.0.1:9080/ws"};
    const TransportLine ws_mapped = WebSocket{"ws://[::ffff:127.0.0.1]:9080/ws"};
    // It has the secure scheme but no host. Judging by the scheme alone would drop tcp_far beside
    // it and leave no line that can connect.
    const TransportLine wss_broken = WebSocket{"wss://"};
    // The TLS line need not be remote to have this effect: in the third row wss_near alone is
    // enough to drop tcp_far.
    const struct {
        std::vector<TransportLine> lines;
        std::vector<TransportLine> usable;
    } cases[] = {
        // A TLS line exists: the clear lines to a real host are never used.
        {{tcp_far, wss_far, ws_far}, {wss_far}},
        {{tcp_far, tcp_near, wss_far, ws_near}, {tcp_near, wss_far, ws_near}},
        {{tcp_far, wss_near}, {wss_near}},
        {{tcp_mapped, wss_far, ws_mapped}, {tcp_mapped, wss_far, ws_mapped}},
        // Loopback only, or no TLS line at all: every line is used, as listed.
        {{tcp_near, wss_near, ws_near}, {tcp_near, wss_near, ws_near}},
        {{tcp_far, ws_far}, {tcp_far, ws_far}},
        // An address that does not parse offers no TLS line.
        {{tcp_far, wss_broken}, {tcp_far, wss_broken}},
        {{}, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(usable_lines(cases[i].lines), cases[i].usable) << "case " << i;
    }
}

}  // namespace
}  // namespace mirvok::core::transport
