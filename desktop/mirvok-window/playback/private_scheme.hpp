// The answers of the private scheme "qvmedia", on which the player web views load their page ("/")
// and its media ("/content") from memory.
//
// `plan_private_media_response` decides a request's answer without copying anything: the status,
// the headers and which bytes of the page or the content form the body. Every answer carries
// Cache-Control "no-store" and X-Content-Type-Options "nosniff"; only GET and HEAD are served
// (else 405), HEAD with the headers of GET and no body; "/" is the page (text/html), "/content" the
// content with Accept-Ranges "bytes" and a single "bytes=" range answered as 206, or 416 with
// "bytes */size" when the range cannot be read; any other path, or "/content" without content,
// is 404. The path is the request URI's after its scheme and host, without the query.
// `serve_private_media_request` is the same answer with the body copied out.
// `is_private_media_page_url` is true only for the start page in either of its two forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-window/playback/media_content.hpp"

namespace mirvok::window {

inline constexpr std::string_view kPrivateMediaScheme = "qvmedia";
inline constexpr std::string_view kPrivateMediaStartUrl = "qvmedia://localhost/";
inline constexpr std::string_view kPrivateMediaHttpStartUrl = "http://qvmedia.localhost/";

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct PrivateMediaRequest {
    std::string method;
    std::string uri;
    HttpHeaders headers;
};

struct PrivateMediaResponse {
    std::uint16_t status = 200;
    HttpHeaders headers;
    std::vector<std::uint8_t> body;
};

enum class PrivateMediaBody : std::uint8_t { None, Page, Content };

// An answer whose body is `length` bytes from `offset` of the page or of the content.
struct PrivateMediaPlan {
    std::uint16_t status = 200;
    HttpHeaders headers;
    PrivateMediaBody body = PrivateMediaBody::None;
    std::size_t offset = 0;
    std::size_t length = 0;
};

PrivateMediaPlan plan_private_media_response(const PrivateMediaRequest& request,
                                             std::string_view page,
                                             const std::optional<MediaContent>& content);

PrivateMediaResponse serve_private_media_request(PrivateMediaRequest request, std::string_view page,
                                                 const std::optional<MediaContent>& content);

bool is_private_media_page_url(std::string_view url);

}  // namespace mirvok::window
