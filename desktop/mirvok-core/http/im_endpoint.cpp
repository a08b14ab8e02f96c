/*
 * Builds the account's `ImEndpoint` in stages: obtain a device id, encode the uid into the request
 * path, fetch the JSON reply, then read its addresses. A failed stage hands its text back to the
 * caller and no later stage runs. The address readers return nothing for an unusable text, so one
 * bad address does not spoil the others. Port 0 cannot come from a parsed line, which lets it
 * stand for "no TCP line" in the final check.
 */
#include "mirvok-core/http/im_endpoint.hpp"

#include <algorithm>

#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/http/group_path_segment.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/url.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

// An optional "+" and one or more ASCII digits, 1 to 65535.
std::optional<std::uint16_t> read_port(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        // The bound is checked after each digit, so `value` is at most 65535 before this step and
        // 655359 after it; a long digit string cannot wrap the 32-bit integer.
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) {
            return std::nullopt;
        }
    }
    // "0" and "+000" end here, while leading zeros before a real port pass: "0080" gives 80.
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Drops whole runs of brackets at both ends, so "[::1]" becomes "::1" and "[]" becomes empty,
// which `read_tcp_line` refuses.
std::string_view strip_brackets(std::string_view host) {
    const auto bracket = [](char c) { return c == '[' || c == ']'; };
    while (!host.empty() && bracket(host.front())) {
        host.remove_prefix(1);
    }
    while (!host.empty() && bracket(host.back())) {
        host.remove_suffix(1);
    }
    return host;
}

}  // namespace

std::optional<TcpLine> read_tcp_line(std::string_view text) {
    text = utf8::trim(text);
    if (text.size() > 5 && text.starts_with("tcp://")) {
        text.remove_prefix(6);
    }
    // The last colon divides host from port, since a bracketed IPv6 host has colons of its own:
    // "[::1]:5100" splits into "[::1]" and "5100".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto port = read_port(text.substr(colon + 1));
    const std::string_view host = strip_brackets(text.substr(0, colon));
    if (!port || host.empty()) {
        return std::nullopt;
    }
    return TcpLine{std::string(host), *port};
}

std::optional<std::string> read_ws_url(std::string_view text, std::string_view scheme) {
    const auto url = parse_url(utf8::trim(text));
    if (!url || url->scheme != scheme || !url->host || url->host->text.empty() ||
        !url->username.empty() || !url->password.empty() || url->fragment) {
        return std::nullopt;
    }
    return url->href();
}

expected<ImEndpoint, std::string> read_im_endpoint(const JsonValue& reply, const ApiClient& client,
                                                   std::string_view device_id) {
    ImEndpoint endpoint;
    if (auto line = read_tcp_line(payload::json_string_field(reply, "tcp_addr"))) {
        endpoint.tcp_host = std::move(line->host);
        endpoint.tcp_port = line->port;
    }
    for (const auto& [member, scheme] :
         {std::pair{"wss_addr", "wss"}, std::pair{"ws_addr", "ws"}}) {
        auto url = read_ws_url(payload::json_string_field(reply, member), scheme);
        if (url) {
            endpoint.ws_urls.push_back(std::move(*url));
        }
    }
    if (endpoint.tcp_port == 0 && endpoint.ws_urls.empty()) {
        return unexpected(std::string(kNoImAddressText));
    }
    endpoint.uid = client.uid();
    endpoint.token = client.token();
    endpoint.device_id = std::string(device_id);
    return endpoint;
}

expected<ImEndpoint, std::string> fetch_im_endpoint(ApiClient& client, std::string_view device_id) {
    // Encoding comes before the request, so a uid such as ".." fails with the invalid-URL text and
    // nothing is sent.
    auto segment = id_path_segment(client.uid(), kInvalidApiUrlText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    auto reply = request_json_value(client, "users/" + *segment + "/im", std::nullopt,
                                    kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return read_im_endpoint(*reply, client, device_id);
}

expected<ImEndpoint, std::string> fetch_own_im_endpoint(ApiClient& client) {
    auto device = load_or_create_device_id();
    if (!device) {
        return unexpected(std::move(device.error()));
    }
    return fetch_im_endpoint(client, *device);
}

}  // namespace mirvok::core
