#include "mirvok-window/playback/private_scheme.hpp"

#include <algorithm>
#include <cstddef>

#include "mirvok-window/playback/unsigned_text.hpp"

namespace mirvok::window {

namespace {

// The URI's path: after "scheme://host" when it has them, up to the query; empty reads as "/".
std::string_view request_path(std::string_view uri) {
    if (const auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
        const auto path_start = uri.find('/', scheme_end + 3);
        uri = path_start == std::string_view::npos ? std::string_view{} : uri.substr(path_start);
    }
    uri = uri.substr(0, uri.find('?'));
    return uri.empty() ? std::string_view{"/"} : uri;
}

bool same_header_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// A header value that reads as text: visible ASCII, spaces and tabs.
bool is_text_value(std::string_view value) {
    return std::ranges::all_of(value, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u < 0x7f);
    });
}

struct ByteRange {
    std::uint64_t start;
    std::uint64_t end;
};

// The range after "bytes=", or none when it cannot be served.
std::optional<ByteRange> read_range(std::string_view rest, std::uint64_t size) {
    const auto dash = rest.find('-');
    const auto start_text = rest.substr(0, dash);
    const auto end_text = rest.substr(dash + 1);
    if (!start_text.empty()) {
        const auto start = read_unsigned_text(start_text);
        if (!start) {
            return std::nullopt;
        }
        std::uint64_t end = size - 1;
        if (!end_text.empty()) {
            const auto last = read_unsigned_text(end_text);
            if (!last) {
                return std::nullopt;
            }
            end = std::min(*last, size - 1);
        }
        if (end < *start) {
            return std::nullopt;
        }
        return ByteRange{*start, end};
    }
    const auto suffix = read_unsigned_text(end_text);
    if (!suffix || *suffix == 0) {
        return std::nullopt;
    }
    return ByteRange{*suffix >= size ? 0 : size - *suffix, size - 1};
}

// The value of the first Range header when it asks for "bytes=" of a non-empty content.
std::optional<std::string_view> considered_range(const HttpHeaders& headers, std::size_t size) {
    const auto range = std::ranges::find_if(
        headers, [](const auto& header) { return same_header_name(header.first, "Range"); });
    if (range == headers.end() || size == 0) {
        return std::nullopt;
    }
    const std::string_view value = range->second;
    if (!is_text_value(value) || !value.starts_with("bytes=") ||
        value.substr(6).find('-') == std::string_view::npos) {
        return std::nullopt;
    }
    return value.substr(6);
}

void plan_content(PrivateMediaPlan& plan, const HttpHeaders& request_headers,
                  const MediaContent& content) {
    const std::size_t size = content.bytes ? content.bytes->size() : 0;
    plan.headers.emplace_back("Content-Type", std::string{content.mime});
    plan.headers.emplace_back("Accept-Ranges", "bytes");
    plan.body = PrivateMediaBody::Content;
    const auto rest = considered_range(request_headers, size);
    if (!rest) {
        plan.length = size;
        return;
    }
    const auto range = read_range(*rest, size);
    if (!range) {
        plan.status = 416;
        plan.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        plan.body = PrivateMediaBody::None;
        return;
    }
    plan.status = 206;
    plan.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->start) + "-" +
                                                   std::to_string(range->end) + "/" +
                                                   std::to_string(size));
    plan.offset = static_cast<std::size_t>(range->start);
    plan.length = static_cast<std::size_t>(range->end - range->start + 1);
}

}  // namespace

PrivateMediaPlan plan_private_media_response(const PrivateMediaRequest& request,
                                             std::string_view page,
                                             const std::optional<MediaContent>& content) {
    PrivateMediaPlan plan;
    plan.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
    const bool head = request.method == "HEAD";
    if (!head && request.method != "GET") {
        plan.status = 405;
        return plan;
    }
    const auto path = request_path(request.uri);
    if (path == "/") {
        plan.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        plan.body = PrivateMediaBody::Page;
        plan.length = page.size();
    } else if (path == "/content" && content) {
        plan_content(plan, request.headers, *content);
    } else {
        plan.status = 404;
    }
    if (head) {
        plan.body = PrivateMediaBody::None;
    }
    if (plan.body == PrivateMediaBody::None) {
        plan.offset = 0;
        plan.length = 0;
    }
    return plan;
}

PrivateMediaResponse serve_private_media_request(PrivateMediaRequest request, std::string_view page,
                                                 const std::optional<MediaContent>& content) {
    auto plan = plan_private_media_response(request, page, content);
    PrivateMediaResponse response{plan.status, std::move(plan.headers), {}};
    if (plan.body == PrivateMediaBody::Page) {
        response.body.assign(page.begin(), page.end());
    } else if (plan.body == PrivateMediaBody::Content && plan.length != 0) {
        const auto first = content->bytes->begin() + static_cast<std::ptrdiff_t>(plan.offset);
        response.body.assign(first, first + static_cast<std::ptrdiff_t>(plan.length));
    }
    return response;
}

bool is_private_media_page_url(std::string_view url) {
    return url == kPrivateMediaStartUrl || url == kPrivateMediaHttpStartUrl;
}

}  // namespace mirvok::window
