// `http_execute`: every HTTP exchange of the service client. It runs one request, blocking the
// calling thread, on one of two process-wide clients: the default client trusts the system's
// certificate store (OpenSSL's default verify paths, so SSL_CERT_FILE and SSL_CERT_DIR apply) and
// checks the host name; the pinned client accepts only the backup line's key (`BackupVerifier`).
//
// Each client is built once, on the first call that selects it, and is never replaced; a failed
// build fails every later call at once with its text and `network` clear. The pinned client needs
// the backup key pin, handed over with `provide_backup_key_pin` before its first call; without it
// the build fails. Calls from many threads run at once, each on an easy handle of its client's
// pool, so connections are reused (idle ones close after 90 s).
//
// Both clients: no proxy (the environment is ignored), http and https only, redirects never
// followed, TLS 1.2 to 1.3, connection time-out 5 s, the call's time-out for the whole exchange,
// no header but the caller's, Host, "Accept: */*" (unless the caller gives one) and a length.
// A 3xx reply with a usable Location comes back at once with an empty body; bodies above `limit`
// are refused, `limit` bytes pass. Every failure is one text for the user.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/settings.hpp"
#include "mirvok/url.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kHttpTimeoutText = "请求超时，请检查网络后重试";
inline constexpr std::string_view kHttpCertificateText = "服务器证书验证失败";
inline constexpr std::string_view kHttpConnectionText = "网络连接失败，请检查网络后重试";
inline constexpr std::string_view kHttpTooLargeText = "下载内容超出大小限制";
inline constexpr std::string_view kHttpClientBuildText = "无法创建 API 客户端";
// The mapping of body read failures has a wording of its own for the size.
inline constexpr std::string_view kBodyTooLargeText = "下载内容超过大小限制";

inline constexpr std::chrono::seconds kHttpConnectTimeout{5};
inline constexpr std::chrono::seconds kHttpIdleConnectionAge{90};

struct HttpResponse {
    std::vector<std::uint8_t> body;
    // The reply's first Location header when every byte is 0x20 to 0x7E or a tab.
    std::optional<std::string> location;
    std::uint16_t status = 0;
    bool operator==(const HttpResponse&) const = default;
};

struct HttpError {
    std::string message;
    // Set when the exchange itself failed; clear for a client that could not be built, a request
    // refused before sending and a reply refused for its size.
    bool network = false;
    bool operator==(const HttpError&) const = default;
};

enum class HttpMethod : std::uint8_t { Get, Post, Put, Delete };

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// `body` is only read, and only during the call, so the caller's bytes are sent without a copy.
expected<HttpResponse, HttpError> http_execute(bool pinned, HttpMethod method, const Url& url,
                                               HttpHeaders headers,
                                               std::optional<std::span<const std::uint8_t>> body,
                                               std::chrono::nanoseconds timeout,
                                               std::uint64_t limit);

// Hands the backup line's key pin to the pinned client. Only the first pin counts, and only
// before the pinned client is built; false otherwise.
bool provide_backup_key_pin(const Sha256Pin& pin);

// libcurl's process-wide set-up, once, for every user of libcurl in the program.
void init_curl_once();

// The user's text for a failure while reading a reply body, from the failure's own text.
std::string body_error_text(std::string_view error);

}  // namespace mirvok::core
