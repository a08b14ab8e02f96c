// `RetryableError`: a failure text for the user plus whether the caller may repeat the call.
// Requests whose callers retry (history reads, unread clears, conversation removal) read their
// replies through `request_json_retryable`: a failed exchange may be repeated when it failed on
// the network, a refused reply when its status is one the operation names as passing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

struct RetryableError {
    std::string message;
    bool retryable = false;
    bool operator==(const RetryableError&) const = default;
};

inline RetryableError final_error(std::string_view message) {
    return RetryableError{std::string(message), false};
}

// Which reply statuses leave a refused reply worth repeating.
using RetryableStatus = bool (*)(std::uint16_t status);

bool is_server_error_status(std::uint16_t status);  // 500 to 599
bool is_never_retryable_status(std::uint16_t status);

// `request_json` with the default time limit, then `parse_json_response`. The status is taken
// before the reply is read, so the flag of a refused reply follows it.
expected<JsonValue, RetryableError> request_json_retryable(ApiClient& client, std::string_view path,
                                                           const JsonValue& body,
                                                           std::uint8_t method,
                                                           RetryableStatus retry_on);

}  // namespace mirvok::core
