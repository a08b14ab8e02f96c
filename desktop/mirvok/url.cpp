#include "mirvok/url.hpp"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "mirvok/ascii.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok {
namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

bool is_alpha(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
int hex_value(char32_t c) {
    if (is_ascii_digit(c)) {
        return static_cast<int>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<int>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<int>(c - 'A' + 10);
    }
    return -1;
}
char32_t to_lower(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "file" || default_port(scheme).has_value();
}

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(char32_t c, EncodeSet set) {
    if (c <= 0x1F || c > 0x7E) {
        return true;
    }
    const auto query = [c] { return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; };
    const auto path = [&] { return query() || c == '?' || c == '`' || c == '{' || c == '}'; };
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query:
            return query();
        case EncodeSet::SpecialQuery:
            return query() || c == '\'';
        case EncodeSet::Path:
            return path();
        case EncodeSet::Userinfo:
            return path() || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                   (c >= '[' && c <= '^') || c == '|';
    }
    return true;
}

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
    if (!in_encode_set(c, set)) {
        out += static_cast<char>(c);
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string bytes;
    utf8::append(bytes, c);
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    }
}

std::string to_utf8(std::u32string_view cps) {
    std::string out;
    for (const char32_t c : cps) {
        utf8::append(out, c);
    }
    return out;
}

std::string percent_decode(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 &&
            hex_value(in[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal. Values from 2^32 on are
// kept as 2^32, which every caller refuses.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t kCap = std::uint64_t{1} << 32;
    std::uint64_t value = 0;
    for (const char c : part) {
        const int digit = hex_value(static_cast<unsigned char>(c));
        if (digit < 0 || digit >= radix) {
            return std::nullopt;
        }
        value = std::min(kCap, value * radix + static_cast<std::uint64_t>(digit));
    }
    return value;
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto n = parse_ipv4_number(part);
        if (!n) {
            return std::nullopt;
        }
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
        return std::nullopt;
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view in) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = in.size();
    const auto at = [&](std::size_t i) { return i < n ? in[i] : kEof; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return std::nullopt;
        }
        p += 2;
        compress = ++piece;
    }
    while (p < n) {
        if (piece == 8) {
            return std::nullopt;
        }
        if (in[p] == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && hex_value(at(p)) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0 || piece > 6) {
                return std::nullopt;
            }
            p -= length;
            int numbers_seen = 0;
            while (p < n) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (in[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!is_ascii_digit(at(p))) {
                    return std::nullopt;
                }
                while (is_ascii_digit(at(p))) {
                    const int number = static_cast<int>(in[p] - '0');
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (p >= n) {
                return std::nullopt;
            }
        } else if (p < n) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::size_t best_start = 8;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) {
            continue;
        }
        ignore0 = false;
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        for (unsigned v = address[i];; v >>= 4) {
            piece.insert(piece.begin(), kHex[v & 0xF]);
            if (v < 16) {
                break;
            }
        }
        out += piece;
        if (i != 7) {
            out += ':';
        }
    }
    return out + ']';
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
    bool ascii = true;
    for (const char c : domain) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        std::string lower;
        for (const char c : domain) {
            lower += static_cast<char>(to_lower(static_cast<unsigned char>(c)));
        }
        bool punycode = false;
        for (const auto label : split_dots(lower)) {
            punycode = punycode || label.starts_with("xn--");
        }
        if (!punycode) {
            return lower;
        }
    }
    char* out = nullptr;
    if (idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK) {
        return std::nullopt;
    }
    const std::unique_ptr<char, void (*)(void*)> owned(out, idn2_free);
    std::string result = out;
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

std::optional<UrlHost> parse_host(std::u32string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') {
            return std::nullopt;
        }
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::nullopt;
        }
        return UrlHost{UrlHostKind::Ipv6, serialize_ipv6(*address)};
    }
    if (!special) {
        std::string out;
        for (const char32_t c : input) {
            if (is_forbidden_host_code_point(c)) {
                return std::nullopt;
            }
            percent_encode(out, c, EncodeSet::C0Control);
        }
        return UrlHost{out.empty() ? UrlHostKind::Empty : UrlHostKind::Opaque, out};
    }
    const std::string domain = utf8::sanitize(percent_decode(to_utf8(input)));
    const auto ascii = domain_to_ascii(domain);
    if (!ascii) {
        return std::nullopt;
    }
    for (const char c : *ascii) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    if (ends_in_a_number(*ascii)) {
        auto ipv4 = parse_ipv4(*ascii);
        if (!ipv4) {
            return std::nullopt;
        }
        return UrlHost{UrlHostKind::Ipv4, std::move(*ipv4)};
    }
    return UrlHost{UrlHostKind::Domain, *ascii};
}

bool is_windows_drive_letter(std::u32string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) {
            return false;
        }
    }
    return true;
}
bool is_single_dot(std::string_view s) {
    return s == "." || equals_ignoring_case(s, "%2e");
}
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

enum class State {
    SchemeStart,
    Scheme,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    PathOrAuthority,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// The basic URL parser's state machine without base URL or state override.
class Parser {
  public:
    explicit Parser(std::u32string input) : in_(std::move(input)) {}

    std::optional<Url> run() {
        for (;; ++pointer_) {
            const char32_t c = pointer_ < std::ptrdiff_t(in_.size()) ? in_[pointer_] : kEof;
            if (!step(c)) {
                return std::nullopt;
            }
            if (pointer_ >= std::ptrdiff_t(in_.size())) {
                return std::move(url_);
            }
        }
    }

  private:
    bool special() const { return is_special_scheme(url_.scheme); }
    bool remaining_starts_with(char32_t c) const {
        const std::size_t next = static_cast<std::size_t>(pointer_) + 1;
        return next < in_.size() && in_[next] == c;
    }
    bool is_separator(char32_t c) const { return c == '/' || (special() && c == '\\'); }
    bool ends_authority(char32_t c) const {
        return c == kEof || c == '?' || c == '#' || is_separator(c);
    }
    void shorten_path() {
        if (url_.scheme == "file" && url_.path.size() == 1 && url_.path[0].size() == 2 &&
            is_alpha(static_cast<unsigned char>(url_.path[0][0])) && url_.path[0][1] == ':') {
            return;
        }
        if (!url_.path.empty()) {
            url_.path.pop_back();
        }
    }

    bool step(char32_t c) {
        switch (state_) {
            case State::SchemeStart:
                if (!is_alpha(c)) {
                    return false;
                }
                buffer_ += static_cast<char>(to_lower(c));
                state_ = State::Scheme;
                return true;
            case State::Scheme:
                if (is_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer_ += static_cast<char>(to_lower(c));
                    return true;
                }
                if (c != ':') {
                    return false;  // no scheme, and there is no base to fall back on
                }
                url_.scheme = std::move(buffer_);
                buffer_.clear();
                if (url_.scheme == "file") {
                    state_ = State::File;
                } else if (special()) {
                    state_ = State::SpecialAuthoritySlashes;
                } else if (remaining_starts_with('/')) {
                    state_ = State::PathOrAuthority;
                    ++pointer_;
                } else {
                    url_.opaque_path.emplace();
                    state_ = State::OpaquePath;
                }
                return true;
            case State::SpecialAuthoritySlashes:
                state_ = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && remaining_starts_with('/')) {
                    ++pointer_;
                } else {
                    --pointer_;
                }
                return true;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state_ = State::Authority;
                    --pointer_;
                }
                return true;
            case State::PathOrAuthority:
                if (c == '/') {
                    state_ = State::Authority;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                return true;
            case State::Authority:
                return authority(c);
            case State::Host:
                return host(c);
            case State::Port:
                return port(c);
            case State::File:
                url_.host = UrlHost{};
                if (c == '/' || c == '\\') {
                    state_ = State::FileSlash;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                return true;
            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state_ = State::FileHost;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                return true;
            case State::FileHost:
                return file_host(c);
            case State::PathStart:
                if (special()) {
                    state_ = State::Path;
                    if (c != '/' && c != '\\') {
                        --pointer_;
                    }
                } else if (c == '?') {
                    url_.query.emplace();
                    state_ = State::Query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state_ = State::Fragment;
                } else if (c != kEof) {
                    state_ = State::Path;
                    if (c != '/') {
                        --pointer_;
                    }
                }
                return true;
            case State::Path:
                path(c);
                return true;
            case State::OpaquePath:
                if (c == '?') {
                    url_.query.emplace();
                    state_ = State::Query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state_ = State::Fragment;
                } else if (c != kEof) {
                    percent_encode(*url_.opaque_path, c, EncodeSet::C0Control);
                }
                return true;
            case State::Query:
                if (c == '#') {
                    url_.fragment.emplace();
                    state_ = State::Fragment;
                } else if (c != kEof) {
                    percent_encode(*url_.query, c,
                                   special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                }
                return true;
            case State::Fragment:
                if (c != kEof) {
                    percent_encode(*url_.fragment, c, EncodeSet::Fragment);
                }
                return true;
        }
        return false;
    }

    bool authority(char32_t c) {
        if (c == '@') {
            if (at_sign_seen_) {
                raw_.insert(0, U"%40");
            }
            at_sign_seen_ = true;
            for (const char32_t cp : raw_) {
                if (cp == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                percent_encode(password_token_seen_ ? url_.password : url_.username, cp,
                               EncodeSet::Userinfo);
            }
            raw_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && raw_.empty()) {
                return false;
            }
            pointer_ -= static_cast<std::ptrdiff_t>(raw_.size()) + 1;
            raw_.clear();
            state_ = State::Host;
        } else {
            raw_ += c;
        }
        return true;
    }

    bool host(char32_t c) {
        if (c == ':' && !inside_brackets_) {
            if (raw_.empty()) {
                return false;
            }
            url_.host = parse_host(raw_, special());
            raw_.clear();
            state_ = State::Port;
            return url_.host.has_value();
        }
        if (ends_authority(c)) {
            --pointer_;
            if (special() && raw_.empty()) {
                return false;
            }
            url_.host = parse_host(raw_, special());
            raw_.clear();
            state_ = State::PathStart;
            return url_.host.has_value();
        }
        if (c == '[') {
            inside_brackets_ = true;
        } else if (c == ']') {
            inside_brackets_ = false;
        }
        raw_ += c;
        return true;
    }

    bool port(char32_t c) {
        if (is_ascii_digit(c)) {
            raw_ += c;
            return true;
        }
        if (!ends_authority(c)) {
            return false;
        }
        if (!raw_.empty()) {
            std::uint32_t value = 0;
            for (const char32_t d : raw_) {
                value = value * 10 + (d - '0');
                if (value > 65535) {
                    return false;
                }
            }
            if (default_port(url_.scheme) == value) {
                url_.port.reset();
            } else {
                url_.port = static_cast<std::uint16_t>(value);
            }
            raw_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
        return true;
    }

    bool file_host(char32_t c) {
        if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
            raw_ += c;
            return true;
        }
        --pointer_;
        if (is_windows_drive_letter(raw_)) {
            // The drive letter is the path's first segment, not a host.
            buffer_ = to_utf8(raw_);
            raw_.clear();
            state_ = State::Path;
            return true;
        }
        if (raw_.empty()) {
            url_.host = UrlHost{};
        } else {
            url_.host = parse_host(raw_, true);
            if (!url_.host) {
                return false;
            }
            if (url_.host->text == "localhost") {
                url_.host = UrlHost{};
            }
            raw_.clear();
        }
        state_ = State::PathStart;
        return true;
    }

    void path(char32_t c) {
        if (c != kEof && !is_separator(c) && c != '?' && c != '#') {
            percent_encode(buffer_, c, EncodeSet::Path);
            return;
        }
        if (is_double_dot(buffer_)) {
            shorten_path();
            if (!is_separator(c)) {
                url_.path.emplace_back();
            }
        } else if (is_single_dot(buffer_)) {
            if (!is_separator(c)) {
                url_.path.emplace_back();
            }
        } else {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.path.push_back(buffer_);
        }
        buffer_.clear();
        if (c == '?') {
            url_.query.emplace();
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
        }
    }

    std::u32string in_;
    std::ptrdiff_t pointer_ = 0;
    State state_ = State::SchemeStart;
    Url url_;
    std::string buffer_;  // scheme and path segments, already encoded
    std::u32string raw_;  // authority, host, port and file host, as typed
    bool at_sign_seen_ = false;
    bool password_token_seen_ = false;
    bool inside_brackets_ = false;
};

}  // namespace

bool Url::is_special() const {
    return is_special_scheme(scheme);
}

std::optional<std::uint16_t> Url::port_or_default() const {
    return port ? port : default_port(scheme);
}

std::string Url::path_text() const {
    if (opaque_path) {
        return *opaque_path;
    }
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ':';
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) {
                out += ':' + password;
            }
            out += '@';
        }
        out += host->text;
        if (port) {
            out += ':' + std::to_string(*port);
        }
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        out += "/.";  // keeps "//" at the path's start from reading as an authority
    }
    out += path_text();
    if (query) {
        out += '?' + *query;
    }
    if (fragment) {
        out += '#' + *fragment;
    }
    return out;
}

std::optional<Url> parse_url(std::string_view input) {
    std::u32string cps;
    for (std::size_t pos = 0; pos < input.size();) {
        const auto c = utf8::decode(input, pos);
        if (!c) {
            return std::nullopt;
        }
        if (*c != '\t' && *c != '\n' && *c != '\r') {
            cps += *c;
        }
    }
    std::size_t first = 0;
    std::size_t last = cps.size();
    while (first < last && cps[first] <= 0x20) {
        ++first;
    }
    while (last > first && cps[last - 1] <= 0x20) {
        --last;
    }
    return Parser(cps.substr(first, last - first)).run();
}

std::string form_urlencode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
            byte == '_') {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> form_urldecode(std::string_view query) {
    const auto decode = [](std::string_view part) {
        std::string spaced(part);
        std::ranges::replace(spaced, '+', ' ');
        return utf8::sanitize(percent_decode(spaced));
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            pairs.emplace_back(decode(piece), std::string());
        } else {
            pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
        }
    }
    return pairs;
}

std::optional<std::string> encode_path_segment(std::string_view id) {
    if (id.empty() || id == "." || id == "..") {
        return std::nullopt;
    }
    return form_urlencode(id);
}

bool same_origin(const Url& a, const Url& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port_or_default() == b.port_or_default();
}

std::string origin_text(const Url& url) {
    std::string text = url.scheme + "://";
    if (url.host) {
        text += url.host->text;
    }
    if (url.port) {
        text += ':' + std::to_string(*url.port);
    }
    return text;
}

}  // namespace mirvok
