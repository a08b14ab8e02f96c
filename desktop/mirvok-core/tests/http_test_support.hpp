// What the HTTP tests share: calls through `http_execute` with test defaults, and the reading of
// recorded requests.
#pragma once

#include <chrono>
#include <string>

#include "mirvok-core/http/execute.hpp"
#include "testing/fake_rest_service.hpp"

namespace mirvok::core::http_test {

using namespace std::chrono_literals;

// Designated initializers such as {.pinned = true} change one field and keep the other defaults.
// They must name fields in declaration order, so reordering the fields can break callers.
struct Call {
    bool pinned = false;
    HttpMethod method = HttpMethod::Get;
    HttpHeaders headers = {};
    std::optional<std::vector<std::uint8_t>> body = std::nullopt;
    std::chrono::nanoseconds timeout = 5s;
    std::uint64_t limit = 1 << 20;
};

// ADD_FAILURE marks the test as failed without ending it, so a URL that does not parse still has
// to return an error here.
inline expected<HttpResponse, HttpError> run(const std::string& url, Call call = {}) {
    const auto parsed = parse_url(url);
    if (!parsed) {
        ADD_FAILURE() << "bad test url " << url;
        return unexpected(HttpError{"bad test url", false});
    }
    return http_execute(call.pinned, call.method, *parsed, std::move(call.headers),
                        std::move(call.body), call.timeout, call.limit);
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A literal becomes a string_view first and so ends at its first NUL.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace mirvok::core::http_test
