/*
 * Runs one request and labels its failure as repeatable or final. `request_json_retryable` takes
 * the flag from the transport error when no reply came, and otherwise asks the caller's status
 * predicate, for which two ready choices are defined here.
 */
#include "mirvok-core/http/retryable_error.hpp"

#include <utility>

#include "mirvok-core/http/rest_texts.hpp"

namespace mirvok::core {

bool is_server_error_status(std::uint16_t status) {
    return status >= 500 && status <= 599;
}

// Leaves only network failures repeatable.
bool is_never_retryable_status(std::uint16_t) {
    return false;
}

expected<JsonValue, RetryableError> request_json_retryable(ApiClient& client, std::string_view path,
                                                           const JsonValue& body,
                                                           std::uint8_t method,
                                                           RetryableStatus retry_on) {
    auto response = client.request_json(path, body, method, kDefaultRequestTimeoutMs);
    if (!response) {
        return unexpected(
            RetryableError{std::move(response.error().message), response.error().network});
    }
    const std::uint16_t status = response->status;
    auto value = parse_json_response(std::move(*response));
    if (!value) {
        // A malformed 2xx body also lands here with its 2xx status, which `is_server_error_status`
        // marks as final.
        return unexpected(RetryableError{std::move(value.error()), retry_on(status)});
    }
    return std::move(*value);
}

}  // namespace mirvok::core
