// `ApiClient`: the session with the service's REST interface. It holds the validated base URL,
// the signed-in uid and token and the flag a rejected token sets; every request goes through
// `send`, which keeps the request on the base URL's origin, carries the token header when a token
// is held and runs the exchange on the pinned client for pinned lines, else the default one.
//
// One thread uses a client at a time; worker threads build their own. Requests block until the
// reply or the time limit and are never retried. State survives every failure; only a 401 while a
// token was held changes it (`unauthorized`), and nothing here clears that flag.
//
// The client also owns the signed-in account's store once one is attached (closed when another
// replaces it or the client goes) and its own read-report queue for the time without a store;
// `replace` keeps both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/execute.hpp"
#include "mirvok-core/http/read_report_queue.hpp"
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok/json_sink.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/url.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kSignInFirstText = "请先登录";
inline constexpr std::string_view kInvalidHeaderText = "请求头无效";
inline constexpr std::uint64_t kRestReplyLimit = 64u << 20;
inline constexpr std::uint16_t kDefaultRequestTimeoutMs = 5000;

// The method selector of `request_json` with a body (without one the request is a GET).
inline constexpr std::uint8_t kJsonPost = 0;
inline constexpr std::uint8_t kJsonPut = 1;
inline constexpr std::uint8_t kJsonDelete = 2;

struct RequestContent {
    std::string content_type;
    std::vector<std::uint8_t> body;
};

// No header for an empty token, else the one header "token"; a control byte other than tab
// (or 0x7F) refuses it with "请求头无效".
expected<HttpHeaders, std::string> token_header_map(std::string_view token);
expected<std::string, std::string> header_value_from_text(std::string_view text);

// Request bodies are written as compact JSON in insertion order.
using mirvok::compact_json_text;

class ApiClient {
  public:
    ApiClient() = default;

    // A client on the record's endpoint with its uid and token.
    static expected<ApiClient, std::string> from_credentials(const SavedCredentials& credentials);

    // Takes over the other client's session (base URL, uid, token, flag); keeps its own
    // read-report queue and store, and the other client's go with it.
    void replace(ApiClient other);

    // Validates and takes the base URL; clears the token, keeps the uid.
    expected<void, std::string> set_base_url(std::string_view text);
    void set_session(std::string uid, std::string token);

    // An absolute path with optional query, resolved on the base URL and kept on its origin.
    expected<Url, std::string> resolve_url(std::string_view path) const;
    bool uses_pinned_line() const;

    // `path` is relative to the base path, without a leading "/".
    expected<HttpResponse, HttpError> send(std::string_view path, HttpMethod method,
                                           std::optional<RequestContent> content,
                                           std::uint16_t timeout_ms);
    expected<HttpResponse, HttpError> request_json(std::string_view path,
                                                   const std::optional<JsonValue>& body,
                                                   std::uint8_t method, std::uint16_t timeout_ms);
    expected<JsonValue, std::string> post_json(std::string_view path, const JsonValue& body);

    const std::string& base_path() const { return base_path_; }
    const std::string& uid() const { return uid_; }
    const std::string& token() const { return token_; }
    const std::optional<Url>& base_url() const { return base_url_; }
    bool unauthorized() const { return unauthorized_; }

    const UseGuarded<ReadReportQueue>& pending_read_reports() const {
        return pending_read_reports_;
    }
    // A store attached before is closed first.
    void attach_account_store(SdkStore store);
    SdkStore* account_store() { return account_store_ ? &*account_store_ : nullptr; }

  private:
    std::string base_path_;
    std::string uid_;
    std::string token_;
    std::optional<Url> base_url_;
    UseGuarded<ReadReportQueue> pending_read_reports_;
    std::optional<SdkStore> account_store_;
    bool unauthorized_ = false;
};

}  // namespace mirvok::core
