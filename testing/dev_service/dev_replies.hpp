// The development service's REST answers and the readers of its requests: JSON replies and the
// service's error answers, the request's path split into parts, query values form-decoded,
// body members read leniently (a missing or mistyped member reads as 0 or empty).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/dev_service/dev_world.hpp"
#include "testing/fake_rest_service.hpp"

namespace mirvok::dev {

testing::RestReply json_reply(unsigned status, const Json& body);
testing::RestReply error_reply(unsigned status, const std::string& message);
// 200 with `{}` for a change the world made, its refusal otherwise.
testing::RestReply change_reply(const Change& change);

// A header's value (names compared without case), empty when missing.
std::string header(const testing::RecordedRequest& request, std::string_view name);
// The target without its query; a route split at "/".
std::string path_of(const std::string& target);
std::vector<std::string> split(const std::string& route);
// The path as the log shows it: without the query, and a sign-in's authorisation code masked.
std::string loggable_path(const std::string& target);

std::optional<std::uint64_t> parse_number(std::string_view text);
// A form-encoded value of the query ("a=1&b=x%20y"), decoded; none when it is missing.
std::optional<std::string> query_text(std::string_view query, std::string_view name);
// A number of the query, or `fallback`.
std::uint64_t query_number(std::string_view query, std::string_view name, std::uint64_t fallback);
// A conversation kind this service keeps (one-to-one or group), or none.
std::optional<std::uint8_t> chat_kind(std::uint64_t kind);

// A member read as a non-negative integer, or `fallback`; a text member, or empty.
std::uint64_t number(const Json& body, const char* key, std::uint64_t fallback = 0);
std::string text(const Json& body, const char* key);
// The texts of an array member (or of the body itself when `key` is null); others left out.
std::vector<std::string> texts(const Json& body, const char* key);

// A signed-in request as the routes match it: its method and the parts of its route under "/v1/".
struct Route {
    const std::string& method;
    const std::vector<std::string>& parts;
    // Whether the method is `wanted` and the parts match `shape`, "*" matching any one part.
    bool is(const char* wanted, std::initializer_list<const char*> shape) const;
};

}  // namespace mirvok::dev
