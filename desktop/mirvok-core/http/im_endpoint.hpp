// Where this account's real-time server lives: GET users/{uid}/im, read into one `ImEndpoint`
// with the client's uid and token and the given device id. A TCP line ("tcp_addr", host and
// port, "tcp://" and brackets allowed) and WebSocket URLs ("wss_addr", then "ws_addr", each with
// its own scheme, a host and no user information or fragment) are checked one by one; a bad one
// is skipped, and only a reply with none usable fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kNoImAddressText = "服务未返回可用的 IM 地址";

struct TcpLine {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const TcpLine&) const = default;
};

// The TCP line of a "tcp_addr" text, or none when it offers no usable one.
std::optional<TcpLine> read_tcp_line(std::string_view text);
// The serialised URL when the text is an absolute URL of that scheme with a host, no user
// information and no fragment.
std::optional<std::string> read_ws_url(std::string_view text, std::string_view scheme);

// The reply object read into a record; the uid, token and device id are copied in.
expected<ImEndpoint, std::string> read_im_endpoint(const JsonValue& reply, const ApiClient& client,
                                                   std::string_view device_id);

expected<ImEndpoint, std::string> fetch_im_endpoint(ApiClient& client, std::string_view device_id);
// The same for this device: its id (made on first use; its failure text), then the endpoint.
expected<ImEndpoint, std::string> fetch_own_im_endpoint(ApiClient& client);

}  // namespace mirvok::core
