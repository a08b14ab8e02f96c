#include "mirvok-core/http/api_client.hpp"

#include <chrono>
#include <utility>

#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::core {
namespace {

bool header_byte_allowed(unsigned char byte) {
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

std::string trim_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

HttpError local_error(std::string message) {
    return HttpError{std::move(message), false};
}

}  // namespace

expected<std::string, std::string> header_value_from_text(std::string_view text) {
    for (const char c : text) {
        if (!header_byte_allowed(static_cast<unsigned char>(c))) {
            return unexpected(std::string(kInvalidHeaderText));
        }
    }
    return std::string(text);
}

expected<HttpHeaders, std::string> token_header_map(std::string_view token) {
    HttpHeaders headers;
    if (token.empty()) {
        return headers;
    }
    auto value = header_value_from_text(token);
    if (!value) {
        return unexpected(std::move(value.error()));
    }
    headers.emplace_back("token", std::move(*value));
    return headers;
}

expected<ApiClient, std::string> ApiClient::from_credentials(const SavedCredentials& credentials) {
    ApiClient client;
    if (auto set = client.set_base_url(credentials.endpoint); !set) {
        return unexpected(std::move(set.error()));
    }
    client.uid_ = credentials.uid;
    client.token_ = credentials.token;
    return client;
}

void ApiClient::replace(ApiClient other) {
    base_path_ = std::move(other.base_path_);
    uid_ = std::move(other.uid_);
    token_ = std::move(other.token_);
    base_url_ = std::move(other.base_url_);
    unauthorized_ = other.unauthorized_;
    // `other` goes here with its queue and store.
}

void ApiClient::attach_account_store(SdkStore store) {
    account_store_.reset();
    account_store_.emplace(std::move(store));
}

expected<void, std::string> ApiClient::set_base_url(std::string_view text) {
    auto url = validate_api_base_url(text);
    if (!url) {
        return unexpected(std::string(url.error()));
    }
    base_path_ = trim_trailing_slashes(url->path_text());
    token_.clear();
    base_url_ = std::move(*url);
    return {};
}

void ApiClient::set_session(std::string uid, std::string token) {
    uid_ = std::move(uid);
    token_ = std::move(token);
}

expected<Url, std::string> ApiClient::resolve_url(std::string_view path) const {
    if (!base_url_) {
        return unexpected(std::string(kSignInFirstText));
    }
    if (path.empty() || path.front() != '/' || path.starts_with("//") ||
        path.find_first_of("#\\") != std::string_view::npos) {
        return unexpected(std::string(kInvalidApiUrlText));
    }
    // The parser reads absolute URLs only: the path goes after the base's origin, and the
    // parser removes its dot segments.
    auto url = parse_url(origin_text(*base_url_) + std::string(path));
    if (!url || !same_origin(*url, *base_url_)) {
        return unexpected(std::string(kInvalidApiUrlText));
    }
    return std::move(*url);
}

bool ApiClient::uses_pinned_line() const {
    if (!base_url_) {
        return false;
    }
    const std::string address = trim_trailing_slashes(base_url_->href());
    for (const CatalogLine& line : catalog_lines(CatalogEnvironment::Production)) {
        if (line.pin_backup_key && line.url == address) {
            return true;
        }
    }
    return false;
}

expected<HttpResponse, HttpError> ApiClient::send(std::string_view path, HttpMethod method,
                                                  std::optional<RequestContent> content,
                                                  std::uint16_t timeout_ms) {
    const auto url = resolve_url(base_path_ + "/" + std::string(path));
    if (!url) {
        return unexpected(local_error(url.error()));
    }
    auto headers = token_header_map(token_);
    if (!headers) {
        return unexpected(local_error(std::move(headers.error())));
    }
    std::optional<std::vector<std::uint8_t>> body;
    if (content) {
        auto type = header_value_from_text(content->content_type);
        if (!type) {
            return unexpected(local_error(std::move(type.error())));
        }
        headers->emplace_back("Content-Type", std::move(*type));
        body = std::move(content->body);
    }
    if (method == HttpMethod::Get) {
        body.reset();
    }
    const bool had_token = !token_.empty();
    auto response = http_execute(uses_pinned_line(), method, *url, std::move(*headers), body,
                                 std::chrono::milliseconds(timeout_ms), kRestReplyLimit);
    if (response && response->status == 401 && had_token) {
        unauthorized_ = true;
    }
    return response;
}

expected<HttpResponse, HttpError> ApiClient::request_json(std::string_view path,
                                                          const std::optional<JsonValue>& body,
                                                          std::uint8_t method,
                                                          std::uint16_t timeout_ms) {
    if (!body) {
        return send(path, HttpMethod::Get, std::nullopt, timeout_ms);
    }
    const HttpMethod chosen = method == kJsonPost  ? HttpMethod::Post
                              : method == kJsonPut ? HttpMethod::Put
                                                   : HttpMethod::Delete;
    const std::string text = compact_json_text(*body);
    return send(
        path, chosen,
        RequestContent{"application/json", std::vector<std::uint8_t>(text.begin(), text.end())},
        timeout_ms);
}

expected<JsonValue, std::string> ApiClient::post_json(std::string_view path,
                                                      const JsonValue& body) {
    auto response = request_json(path, body, kJsonPost, kDefaultRequestTimeoutMs);
    if (!response) {
        return unexpected(std::move(response.error().message));
    }
    return parse_json_response(std::move(*response));
}

}  // namespace mirvok::core
