// Absolute URLs as the WHATWG URL Standard's basic parser reads them (no base URL) and as its
// serialiser writes them: scheme and domain in lower case, a default port dropped, the empty path
// of a special scheme written "/", IPv4 hosts in dotted decimal (shorthand forms such as "127.1"
// and hexadecimal or octal parts resolved), IPv6 hosts compressed, hosts percent-decoded, and
// paths, queries, fragments and user information percent-encoded by their sets.
//
// Domains with non-ASCII characters or "xn--" labels go through libidn2's UTS #46 processing
// (non-transitional); a domain that libidn2 refuses is refused here, also where the standard's
// more lenient mapping would accept it. File URLs are parsed (with the drive-letter quirks) so
// that their success or failure matches the standard. Input that is not valid UTF-8 is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvok {

enum class UrlHostKind : std::uint8_t { Domain, Ipv4, Ipv6, Opaque, Empty };

struct UrlHost {
    UrlHostKind kind = UrlHostKind::Empty;
    std::string text;  // serialised: "127.0.0.1", "[::1]", "example.com"
    bool operator==(const UrlHost&) const = default;
};

struct Url {
    std::string scheme;  // lower case, without ':'
    std::string username;
    std::string password;  // empty: no password
    std::optional<UrlHost> host;
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    std::optional<std::string> opaque_path;
    std::vector<std::string> path;  // segments, unless the path is opaque
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool is_special() const;
    // The written port, else the scheme's default port (http 80, https 443 ...), else none.
    std::optional<std::uint16_t> port_or_default() const;
    std::string path_text() const;
    std::string href() const;
    bool operator==(const Url&) const = default;
};

std::optional<Url> parse_url(std::string_view input);

// Same scheme, host and port (a default port counts as written).
bool same_origin(const Url& a, const Url& b);
// "scheme://host[:port]", so that a path joined to it resolves from the root.
std::string origin_text(const Url& url);

// The application/x-www-form-urlencoded byte serialiser: ASCII letters, digits and "*-._" stay,
// a space becomes "+", every other byte "%" and two upper-case hexadecimal digits.
std::string form_urlencode(std::string_view value);

// The application/x-www-form-urlencoded parser: the name and value pairs of a query (without
// its "?") in order. Empty pieces between "&" are skipped, a piece without "=" has an empty
// value, "+" reads as a space, valid percent escapes are decoded and ill-formed UTF-8 becomes
// U+FFFD.
std::vector<std::pair<std::string, std::string>> form_urldecode(std::string_view query);

// One path segment in the same encoding; none for "", "." and "..", which would not stay one
// segment once the URL's dot segments are resolved.
std::optional<std::string> encode_path_segment(std::string_view id);

}  // namespace mirvok
