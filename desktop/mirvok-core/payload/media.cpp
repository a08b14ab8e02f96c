/*
 * Reduces the media URLs of payloads to relative keys and decodes inline preview images, giving
 * none for whatever does not fit. The payload and member readers only fetch a string and pass it
 * on to preview_object_key or decode_data_url_image, where the rules are kept. No state is held
 * between calls.
 */
#include "mirvok-core/payload/media.hpp"

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/base64.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core::payload {

namespace {

constexpr std::string_view kPreviewPrefix = "file/preview/";

// Compares whole segments between slashes, so "a/../b" is caught while "a..b/c" is not. A path
// without a slash is a single segment.
bool has_dot_segment(std::string_view path) {
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        const auto segment =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (segment == "." || segment == "..") {
            return true;
        }
        if (slash == std::string_view::npos) {
            return false;
        }
        start = slash + 1;
    }
}

// The caller must make sure that at + 3 is inside the buffer. Each byte is widened before its
// shift, so a high top byte does not run into a sign bit. The bytes 0, 0, 0, 64 give 64.
std::uint32_t big_endian_u32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

bool is_small_png(const Bytes& b) {
    static constexpr std::uint8_t kHead[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                             0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',  'R'};
    // The width is read at offset 16 and the height at 20, four bytes each, so 24 bytes is the
    // least that can be examined.
    if (b.size() < 24 || !std::equal(std::begin(kHead), std::end(kHead), b.begin())) {
        return false;
    }
    const auto width = big_endian_u32(b, 16);
    const auto height = big_endian_u32(b, 20);
    return width >= 1 && width <= 64 && height >= 1 && height <= 64;
}

bool is_jpeg(const Bytes& b) {
    // Five bytes keep the three at the start and the two at the end from overlapping, and keep
    // size() - 2 from wrapping.
    return b.size() >= 5 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF &&
           b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9;
}

}  // namespace

bool media_query_allowed(std::string_view query) {
    constexpr std::string_view kFilename = "filename=";
    if (query.empty()) {
        return true;
    }
    return query.size() > kFilename.size() && query.starts_with(kFilename) &&
           query.find('&', kFilename.size()) == std::string_view::npos &&
           query.find('#') == std::string_view::npos;
}

std::optional<std::string> preview_object_key(std::string_view url) {
    std::string_view path = utf8::trim(url);
    // The query is checked and then dropped, before the prefixes are stripped.
    // "/api/v1/file/preview/a.png?filename=b" becomes "/api/v1/file/preview/a.png", then loses
    // "/", "api/" and "v1/", and ends as "file/preview/a.png".
    if (const auto q = path.find('?'); q != std::string_view::npos) {
        if (!media_query_allowed(path.substr(q + 1))) {
            return std::nullopt;
        }
        path = path.substr(0, q);
    }
    path = utf8::trim(path);
    while (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    // Each prefix is removed at most once and in this order; "v1/api/file/preview/a" still starts
    // with "api/" afterwards and is refused. So is an absolute URL, which starts with its scheme.
    if (path.starts_with("api/")) {
        path.remove_prefix(4);
    }
    if (path.starts_with("v1/")) {
        path.remove_prefix(3);
    }
    if (!path.starts_with(kPreviewPrefix) || path.find_first_of("#?\\") != std::string_view::npos ||
        has_dot_segment(path)) {
        return std::nullopt;
    }
    return std::string(path);
}

std::optional<std::string> payload_media_key(const JsonValue& payload) {
    if (!is_media_payload_type(payload_type(payload))) {
        return std::nullopt;
    }
    return member_media_key(payload, "url");
}

std::optional<std::string> member_media_key(const JsonValue& value, std::string_view key) {
    const auto s = json_as_string(json_member_or_null(value, key));
    return s ? preview_object_key(*s) : std::nullopt;
}

std::optional<Bytes> decode_data_url_image(std::string_view text) {
    constexpr std::string_view kPng = "data:image/png;base64,";
    constexpr std::string_view kJpeg = "data:image/jpeg;base64,";
    // 22 is the length of the shorter prefix, the PNG one. The upper limit applies to the encoded
    // text, so an overlong string is turned away before any decoding.
    if (text.size() < 22 || text.size() > 8192) {
        return std::nullopt;
    }
    if (text.starts_with(kPng)) {
        auto bytes = base64_decode(text.substr(kPng.size()));
        // The bytes must match the type the URL names: a JPEG labelled as PNG is refused, not
        // tried as the other kind.
        if (bytes && is_small_png(*bytes)) {
            return bytes;
        }
        return std::nullopt;
    }
    if (text.starts_with(kJpeg)) {
        auto bytes = base64_decode(text.substr(kJpeg.size()));
        if (bytes && is_jpeg(*bytes)) {
            return bytes;
        }
    }
    return std::nullopt;
}

std::optional<Bytes> member_inline_image(const JsonValue& value, std::string_view key) {
    const auto s = json_as_string(json_member_or_null(value, key));
    return s ? decode_data_url_image(*s) : std::nullopt;
}

}  // namespace mirvok::core::payload
