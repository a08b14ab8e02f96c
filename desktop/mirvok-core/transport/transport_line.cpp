/*
 * Turns configured addresses into connection lines and picks those an attempt may use.
 * endpoint_lines builds the list without parsing any address; usable_lines then sorts out the
 * plain ones, for which it reads a WebSocket address through websocket_target and judges the host
 * with is_loopback_host. The functions share no state and look nothing up on the network.
 */
#include "mirvok-core/transport/transport_line.hpp"

#include <boost/asio/ip/address.hpp>

#include "mirvok/url.hpp"

namespace mirvok::core::transport {

namespace {

std::string unbracketed(std::string_view host) {
    // The size check comes first: a lone "[" is both front and back of nothing useful, and size()
    // - 2 would wrap. "[::1]" gives "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return std::string(host);
}

// The line's host and whether it is carried over TLS; none for an address that does not parse.
struct LineHost {
    std::string host;
    bool secure = false;
};

std::optional<LineHost> line_host(const TransportLine& line) {
    if (const auto* tcp = std::get_if<Tcp>(&line)) {
        return LineHost{tcp->host, false};
    }
    const auto target = websocket_target(std::get<WebSocket>(line).url);
    if (!target) {
        return std::nullopt;
    }
    return LineHost{target->host, target->secure};
}

}  // namespace

std::optional<WebSocketTarget> websocket_target(std::string_view url) {
    const std::optional<Url> parsed = parse_url(url);
    if (!parsed || (parsed->scheme != "ws" && parsed->scheme != "wss") || !parsed->host ||
        parsed->host->text.empty()) {
        return std::nullopt;
    }
    WebSocketTarget out;
    out.secure = parsed->scheme == "wss";
    out.host = unbracketed(parsed->host->text);
    out.port = parsed->port_or_default().value_or(out.secure ? 443 : 80);
    out.host_header = parsed->host->text;
    if (parsed->port) {
        out.host_header += ':' + std::to_string(*parsed->port);
    }
    out.target = parsed->path_text();
    if (out.target.empty()) {
        out.target = "/";
    }
    if (parsed->query) {
        out.target += '?' + *parsed->query;
    }
    return out;
}

std::vector<TransportLine> endpoint_lines(std::string_view tcp_host, std::uint16_t tcp_port,
                                          std::span<const std::string> websocket_addresses) {
    std::vector<TransportLine> lines;
    if (tcp_port != 0) {
        lines.emplace_back(Tcp{std::string(tcp_host), tcp_port});
    }
    for (const std::string& address : websocket_addresses) {
        lines.emplace_back(WebSocket{address});
    }
    return lines;
}

bool is_loopback_host(std::string_view host) {
    std::string text = unbracketed(host);
    for (char& c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (text == "localhost" || text == "localhost.") {
        return true;
    }
    boost::system::error_code error;
    // Parses literals only: a host name other than the two above sets the error and counts as not
    // loopback.
    const auto address = boost::asio::ip::make_address(text, error);
    if (!error && address.is_v6() && address.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
            .is_loopback();
    }
    return !error && address.is_loopback();
}

std::vector<TransportLine> usable_lines(std::span<const TransportLine> lines) {
    bool any_secure = false;
    // Needs its own full pass, because a "wss" line may stand after the plain lines it rules out.
    for (const TransportLine& line : lines) {
        const auto host = line_host(line);
        any_secure = any_secure || (host && host->secure);
    }
    std::vector<TransportLine> usable;
    for (const TransportLine& line : lines) {
        const auto host = line_host(line);
        // An address that does not parse fails on its own; it cannot carry anything in the clear.
        const bool in_clear = host && !host->secure && !is_loopback_host(host->host);
        if (!(any_secure && in_clear)) {
            usable.push_back(line);
        }
    }
    return usable;
}

}  // namespace mirvok::core::transport
