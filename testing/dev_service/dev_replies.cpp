/*
 * Builds the JSON answers and reads paths, queries, headers and bodies for the routes. The readers
 * do not report bad input: it comes back as none, empty or the fallback, and the route decides
 * whether that is a refusal. They build on one another, query_number on query_text and
 * parse_number, the replies on json_reply, and hold no state.
 */
#include "testing/dev_service/dev_replies.hpp"

#include <algorithm>
#include <charconv>

namespace mirvok::dev {

using testing::RecordedRequest;
using testing::RestReply;

RestReply json_reply(unsigned status, const Json& body) {
    RestReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = body.dump();
    return reply;
}

RestReply error_reply(unsigned status, const std::string& message) {
    return json_reply(status, Json{{"status", status}, {"msg", message}});
}

// Only the request's side is lowered, so `name` must be given in lower case: "content-type" finds
// "Content-Type", but "Content-Type" finds nothing. The first match wins.
std::string header(const RecordedRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            return value;
        }
    }
    return {};
}

std::string path_of(const std::string& target) {
    return target.substr(0, target.find('?'));
}

// Empty parts are kept: "/2/g/a.png" gives "", "2", "g", "a.png", and a trailing "/" adds an empty
// last part. The result has at least one part.
std::vector<std::string> split(const std::string& route) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = route.find('/', from)) != std::string::npos; from = at + 1) {
        parts.push_back(route.substr(from, at - from));
    }
    parts.push_back(route.substr(from));
    return parts;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits within 64 bits: "12a", "-1", an empty text and an overflowing
    // number all give none.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> query_text(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        // The "=" test keeps the name "a" from matching "ab=1"; a bare name without "=" is passed
        // over.
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
            std::string value;
            for (std::size_t i = name.size() + 1; i < pair.size(); ++i) {
                unsigned byte = 0;
                // An escape counts only when both hex digits lie within the pair and are read:
                // "x%20y" becomes "x y", while "%4g" keeps its percent sign as it stands.
                if (pair[i] == '%' && i + 2 < pair.size() &&
                    std::from_chars(pair.data() + i + 1, pair.data() + i + 3, byte, 16).ptr ==
                        pair.data() + i + 3) {
                    value.push_back(static_cast<char>(byte));
                    i += 2;
                } else {
                    value.push_back(pair[i] == '+' ? ' ' : pair[i]);
                }
            }
            return value;
        }
        // The last pair has no "&" after it, so the step is capped at what is left.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return std::nullopt;
}

std::uint64_t query_number(std::string_view query, std::string_view name, std::uint64_t fallback) {
    const auto value = query_text(query, name);
    return value ? parse_number(*value).value_or(fallback) : fallback;
}

std::optional<std::uint8_t> chat_kind(std::uint64_t kind) {
    // Compared at full width before narrowing, so 257 is refused and not cut down to 1.
    return kind == kPersonChannel || kind == kGroupChannel
               ? std::optional(static_cast<std::uint8_t>(kind))
               : std::nullopt;
}

std::uint64_t number(const Json& body, const char* key, std::uint64_t fallback) {
    const auto it = body.find(key);
    // Only a JSON integer that is not negative counts: "5" as text, -5 and 5.0 all give the
    // fallback.
    return it != body.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : fallback;
}

std::string text(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string loggable_path(const std::string& target) {
    constexpr std::string_view kAuthCode = "/v1/user/login_authcode/";
    const std::string path = path_of(target);
    return path.starts_with(kAuthCode) ? std::string(kAuthCode) + "***" : path;
}

RestReply change_reply(const Change& change) {
    return change ? json_reply(200, Json::object())
                  : error_reply(change.error().status, change.error().message);
}

std::vector<std::string> texts(const Json& body, const char* key) {
    std::vector<std::string> list;
    const Json* array = &body;
    if (key != nullptr) {
        const auto it = body.find(key);
        array = it != body.end() ? &*it : nullptr;
    }
    if (array != nullptr && array->is_array()) {
        for (const Json& item : *array) {
            if (item.is_string()) {
                list.push_back(item.get<std::string>());
            }
        }
    }
    return list;
}

bool Route::is(const char* wanted, std::initializer_list<const char*> shape) const {
    // Equal lengths are settled first, which keeps `parts[i]` below in range: {"users", "*",
    // "avatar"} matches users/u1/avatar but not users/u1.
    if (method != wanted || parts.size() != shape.size()) {
        return false;
    }
    std::size_t i = 0;
    for (const char* part : shape) {
        if (std::string_view(part) != "*" && parts[i] != part) {
            return false;
        }
        ++i;
    }
    return true;
}

}  // namespace mirvok::dev
