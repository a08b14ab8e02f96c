// The ways to reach the real-time server and the order in which one connection attempt tries
// them.
//
// A line is a plain TCP host and port, or a "ws"/"wss" address whose every protocol write
// becomes one binary message. The endpoint's list is its TCP line (when the port is not 0),
// then its WebSocket addresses in order. When the endpoint offers a "wss" line, plain lines
// (TCP, "ws") to a host that is not loopback are never used, not even after every TLS line
// failed: whoever breaks the TLS handshake on the path must not get the account's token in
// the clear instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirvok::core::transport {

struct Tcp {
    std::string host;
    std::uint16_t port = 0;
    auto operator<=>(const Tcp&) const = default;
};

struct WebSocket {
    std::string url;
    auto operator<=>(const WebSocket&) const = default;
};

using TransportLine = std::variant<Tcp, WebSocket>;

// What a WebSocket address names: the host to connect to (IPv6 without brackets), the port
// (80 for "ws", 443 for "wss" when none is written), the Host header and the request target
// (path and query). None when the address does not parse or its scheme is neither.
struct WebSocketTarget {
    bool secure = false;
    std::string host;
    std::uint16_t port = 0;
    std::string host_header;
    std::string target;
};
std::optional<WebSocketTarget> websocket_target(std::string_view url);

std::vector<TransportLine> endpoint_lines(std::string_view tcp_host, std::uint16_t tcp_port,
                                          std::span<const std::string> websocket_addresses);

// "localhost" and literal addresses in 127.0.0.0/8 (also IPv4-mapped) or ::1.
bool is_loopback_host(std::string_view host);

// The endpoint's lines that attempts may use, in list order: all of them, less the plain lines
// to hosts that are not loopback when a "wss" line is among them.
std::vector<TransportLine> usable_lines(std::span<const TransportLine> lines);

}  // namespace mirvok::core::transport
