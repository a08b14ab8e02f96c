/*
 * Fetches attachments and avatars over HTTP and posts multipart bodies, handing failures back as
 * text. The attachment and avatar downloads check their input, build a path on the API and end in
 * download_bytes, which loops over http_execute and lets redirect_target judge each hop.
 * redirect_target relies on resolve_url_reference, which rewrites a relative reference as the text
 * of an absolute URL and leaves the parsing to parse_url. Uploads take a separate route through
 * the client's send. The downloads need a client that already has a base URL and refuse one
 * without it.
 */
#include "mirvok-core/http/transfers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "mirvok-core/http/group_path_segment.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/http/sign_in.hpp"

namespace mirvok::core {
namespace {

// Looks only at the text before the first colon, which must begin with a letter and go on with
// letters, digits, "+", "-" or ".". So "a+b:c" has a scheme, while "1a:b" and "p/q:r" have none
// and stay relative references.
bool starts_with_scheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // The cast is needed because isalnum is undefined for a negative char, which a byte above 0x7F
    // can be.
    return std::ranges::all_of(text.substr(0, colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// What the parser ignores or reads as "/" before it looks at a reference: C0 controls and
// spaces at both ends, tabs and line breaks anywhere, and for special schemes "\" before the
// query or fragment.
std::string clean_reference(std::string_view reference, bool special) {
    const auto outer = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!reference.empty() && outer(reference.front())) {
        reference.remove_prefix(1);
    }
    while (!reference.empty() && outer(reference.back())) {
        reference.remove_suffix(1);
    }
    std::string text;
    bool in_path = true;
    for (const char c : reference) {
        if (c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        if (c == '?' || c == '#') {
            in_path = false;
        }
        // Once a "?" or "#" has been seen, backslashes stay as they are: with a special base,
        // "\p?a\b" becomes "/p?a\b".
        text += special && in_path && c == '\\' ? '/' : c;
    }
    return text;
}

// Gives the base path without its last segment, always ending in "/": segments a, b, c give
// "/a/b/", and a single segment gives "/". Comparing i + 1 with the size keeps an empty path from
// wrapping below zero.
std::string directory_of(const Url& base) {
    std::string dir;
    for (std::size_t i = 0; i + 1 < base.path.size(); ++i) {
        dir += '/';
        dir += base.path[i];
    }
    return dir + '/';
}

// Other 3xx statuses, such as 300 and 304, are not followed; download_bytes then reports them like
// any status outside 200 to 299.
bool is_followed_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The redirect target, or the text that refuses it.
expected<Url, std::string> redirect_target(const Url& current, const Url& api,
                                           std::string_view location) {
    const auto refused = unexpected(std::string(kDownloadRedirectInvalidText));
    auto target = resolve_url_reference(current, location);
    // User information and fragments are refused before the scheme is looked at, so this holds for
    // https targets and for the plain-http exception alike.
    if (!target || !target->username.empty() || !target->password.empty() || target->fragment) {
        return refused;
    }
    // An https target may be on any host, which lets the API hand a download over to object
    // storage.
    if (target->scheme == "https") {
        return std::move(*target);
    }
    // Only a plain-http local server may send the download on to itself over plain http.
    if (current.scheme == "http" && same_origin(*target, api)) {
        return std::move(*target);
    }
    // A chain that has reached https cannot go back to plain http, because current is then the
    // https hop and the exception above no longer applies.
    return refused;
}

}  // namespace

std::optional<Url> resolve_url_reference(const Url& base, std::string_view reference) {
    std::string ref = clean_reference(reference, base.is_special());
    if (starts_with_scheme(ref)) {
        // A special base's own scheme without "//" still leaves a relative reference.
        const auto colon = ref.find(':');
        std::string scheme = ref.substr(0, colon);
        std::ranges::transform(scheme, scheme.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!base.is_special() || scheme != base.scheme ||
            std::string_view(ref).substr(colon + 1).starts_with("//")) {
            return parse_url(ref);
        }
        ref.erase(0, colon + 1);
    }
    // From here on the reference needs the base's host and path segments, so a base that lacks
    // them can only resolve references with their own scheme.
    if (!base.host || base.opaque_path) {
        return std::nullopt;
    }
    // This test must come before the one for a single "/", which would otherwise take the host for
    // a part of the path.
    if (ref.starts_with("//")) {
        return parse_url(base.scheme + ":" + ref);
    }
    const std::string origin = origin_text(base);
    if (ref.starts_with('/')) {
        return parse_url(origin + ref);
    }
    const std::string query = base.query ? "?" + *base.query : std::string();
    if (ref.empty()) {
        return parse_url(origin + base.path_text() + query);
    }
    if (ref.starts_with('?')) {
        return parse_url(origin + base.path_text() + ref);
    }
    if (ref.starts_with('#')) {
        return parse_url(origin + base.path_text() + query + ref);
    }
    return parse_url(origin + directory_of(base) + ref);
}

expected<std::vector<std::uint8_t>, std::string> download_bytes(
    const ApiClient& client, std::string_view path, std::optional<std::string_view> token,
    std::uint64_t size_limit, std::chrono::seconds time_limit) {
    if (!client.base_url()) {
        return unexpected(std::string(kSignInFirstText));
    }
    const Url& api = *client.base_url();
    auto url = client.resolve_url(path);
    if (!url) {
        return unexpected(std::move(url.error()));
    }
    // The deadline is fixed once, before the loop, so a slow hop leaves less time for the ones
    // after it instead of each hop getting the full limit.
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    auto headers = token_header_map(token.value_or(std::string_view()));
    if (!headers) {
        return unexpected(std::move(headers.error()));
    }
    const bool pinned_line = client.uses_pinned_line();
    for (std::size_t redirects = 0;; ++redirects) {
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::steady_clock::duration::zero()) {
            return unexpected(std::string(kHttpTimeoutText));
        }
        // The token goes to the API's first request only, never on to a redirect target.
        HttpHeaders sent = redirects == 0 ? std::move(*headers) : HttpHeaders{};
        // Both the pinned client and the time are decided anew per hop: a redirect away from the
        // API's origin drops the pinned client, and one back to it uses it again.
        auto response = http_execute(pinned_line && same_origin(*url, api), HttpMethod::Get, *url,
                                     std::move(sent), std::nullopt, remaining, size_limit);
        if (!response) {
            return unexpected(std::move(response.error().message));
        }
        if (is_followed_redirect(response->status)) {
            if (!response->location) {
                return unexpected(http_status_text(response->status));
            }
            // The check sits before the step to the next target, so redirects 0 to 4 are followed
            // and a sixth redirect reply is refused. A chain makes at most six requests.
            if (redirects == kMaxRedirects) {
                return unexpected(std::string(kDownloadRedirectLimitText));
            }
            // The location is resolved against the URL that sent it, not against the API, so a
            // relative one stays on the current host.
            auto target = redirect_target(*url, api, *response->location);
            if (!target) {
                return unexpected(std::move(target.error()));
            }
            url = std::move(*target);
            continue;
        }
        if (response->status < 200 || response->status > 299) {
            return unexpected(http_status_text(response->status));
        }
        // An empty body counts as a failure even with a 2xx status, so a caller that gets bytes
        // has at least one.
        if (response->body.empty()) {
            return unexpected(std::string(kDownloadEmptyText));
        }
        return std::move(response->body);
    }
}

expected<std::vector<std::uint8_t>, std::string> download_attachment(const ApiClient& client,
                                                                     std::string_view path,
                                                                     std::string_view token) {
    if (token.empty()) {
        return unexpected(std::string(kAttachmentNeedsHttpsText));
    }
    if (!client.base_url()) {
        return unexpected(std::string(kSignInFirstText));
    }
    if (client.base_url()->scheme != "https") {
        return unexpected(std::string(kAttachmentNeedsHttpsText));
    }
    // The path is normalized before anything is sent, and the normalized form is what gets
    // requested, so the path checked and the path fetched are the same.
    auto normalized = normalize_attachment_path(client, path);
    if (!normalized) {
        return unexpected(std::move(normalized.error()));
    }
    return download_bytes(client, *normalized, token, kAttachmentDownloadLimit,
                          kAttachmentDownloadTime);
}

expected<std::string, std::string> normalize_attachment_path(const ApiClient& client,
                                                             std::string_view path) {
    if (!client.base_url()) {
        return unexpected(std::string(kSignInFirstText));
    }
    const auto refused = unexpected(std::string(kAttachmentPathInvalidText));
    // A "#", "?" or backslash would change how the URL is split up, so these are refused before
    // parsing.
    if (!path.starts_with("file/preview/") ||
        path.find_first_of("#?\\") != std::string_view::npos) {
        return refused;
    }
    // Parsing resolves the dot segments. With the base path "/v1", "file/preview/a/../b.png"
    // becomes "/v1/file/preview/b.png" and passes, while "file/preview/../x" becomes "/v1/file/x"
    // and fails the prefix test below.
    const auto parsed = parse_url(std::string(kAttachmentPlaceholderOrigin) + client.base_path() +
                                  "/" + std::string(path));
    if (!parsed) {
        return refused;
    }
    std::string normalized = parsed->path_text();
    if (!normalized.starts_with(client.base_path() + "/file/preview/")) {
        return refused;
    }
    return normalized;
}

expected<std::vector<std::uint8_t>, std::string> download_avatar(const ApiClient& client,
                                                                 const ConversationKey& key,
                                                                 std::string_view version) {
    std::string_view collection;
    // Starts out as an error, so a kind that matches neither branch, or a person without a channel
    // id, is refused without a request.
    expected<std::string, std::string> segment = unexpected(std::string(kAvatarChannelInvalidText));
    if (key.kind == kPersonConversation && !key.channel_id.empty()) {
        collection = "users";
        segment = id_path_segment(key.channel_id, kAvatarChannelInvalidText);
    } else if (key.kind == kGroupConversation) {
        collection = "groups";
        segment = group_path_segment(key);
    }
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    // The version is encoded because it is free text inside a query; the segment comes from
    // helpers that may refuse the id.
    const std::string path = client.base_path() + "/" + std::string(collection) + "/" + *segment +
                             "/avatar?v=" + form_urlencode(version);
    return download_bytes(client, path, std::nullopt, kAvatarDownloadLimit, kAvatarDownloadTime);
}

expected<JsonValue, std::string> upload_multipart(ApiClient& client, std::string_view path,
                                                  std::string_view content_type,
                                                  std::vector<std::uint8_t> body) {
    if (body.size() > kMaxUploadBytes) {
        return unexpected(std::string(kUploadTooLargeText));
    }
    auto response =
        client.send(path, HttpMethod::Post,
                    RequestContent{std::string(content_type), std::move(body)}, kUploadTimeoutMs);
    if (!response) {
        return unexpected(std::string(kUploadFailedPrefix) + response.error().message);
    }
    // Parsing comes before the status check because a refusal carries its reason in the JSON body
    // too. A reply that is not JSON reports its status instead.
    auto value = parse_json_bytes(response->body);
    if (!value) {
        return unexpected(fmt::format("上传响应格式错误（HTTP {}）", response->status));
    }
    if (response->status >= 200 && response->status <= 299) {
        return std::move(*value);
    }
    return unexpected(usable_msg_text(*value).value_or(std::string(kUploadFailedText)));
}

std::optional<std::string_view> image_mime_for_extension(std::string_view extension) {
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"gif", "image/gif"}, {"bmp", "image/bmp"},  {"webp", "image/webp"},
    };
    for (const auto& [ext, mime] : kTable) {
        if (ext == extension) {
            return mime;
        }
    }
    return std::nullopt;
}

}  // namespace mirvok::core
