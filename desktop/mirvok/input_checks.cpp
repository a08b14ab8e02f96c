/*
 * Checks text from outside before the program uses it: amounts, catalogue and API addresses, bot
 * ids, file names and error texts. The address checks trim the text, parse it and return the
 * parsed form, so callers go on with what was checked and not with the raw input. Failures come
 * back as an empty result, false or a fixed message.
 */
#include "mirvok/input_checks.hpp"

#include <string>

#include "mirvok/utf8.hpp"

namespace mirvok {
namespace {

bool all_digits(std::string_view text) {
    // True for an empty text as well, so callers test for emptiness where it matters.
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_loopback_host(const std::optional<UrlHost>& host) {
    // Compares the parsed host text exactly, with the IPv6 address in its brackets; other 127.x
    // addresses do not count.
    return host &&
           (host->text == "localhost" || host->text == "127.0.0.1" || host->text == "[::1]");
}

bool has_credentials(const Url& url) {
    return !url.username.empty() || !url.password.empty();
}

}  // namespace

// Works on integers throughout, so no rounding occurs: "12" gives 1200, "12.5" gives 1250 and
// "12.05" gives 1205.
std::optional<std::uint64_t> parse_amount_hundredths(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view integer = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // Twelve digits keep the result below 10^14, far from overflowing 64 bits.
    if (integer.empty() || integer.size() > 12 || !all_digits(integer)) {
        return std::nullopt;
    }
    // A second dot lands in the fraction and fails the digit test.
    if (fraction.size() > 2 || !all_digits(fraction)) {
        return std::nullopt;
    }
    // Tells "12." from "12": both have an empty fraction, but only the first has a dot.
    if (dot != std::string_view::npos && fraction.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : integer) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    value *= 100;
    if (!fraction.empty()) {
        value += static_cast<std::uint64_t>(fraction[0] - '0') * 10;
    }
    if (fraction.size() == 2) {
        value += static_cast<std::uint64_t>(fraction[1] - '0');
    }
    return value;
}

expected<Url, std::string_view> validate_catalog_url(std::string_view text) {
    auto url = parse_url(utf8::trim(text));
    // The parse result is tested first because the later conditions dereference it. A query is
    // allowed here, unlike in an API base address.
    if (!url || url->scheme != "https" || !url->host || has_credentials(*url) || url->fragment ||
        !url->path_text().ends_with(".json")) {
        return unexpected(kInvalidCatalogUrlText);
    }
    return std::move(*url);
}

expected<Url, std::string_view> validate_api_base_url(std::string_view text) {
    auto url = parse_url(utf8::trim(text));
    if (!url) {
        return unexpected(kInvalidApiUrlText);
    }
    const bool scheme_ok = (url->scheme == "https" && url->host) ||
                           (url->scheme == "http" && is_loopback_host(url->host));
    if (!scheme_ok || has_credentials(*url) || url->query || url->fragment) {
        return unexpected(kApiUrlNeedsHttpsText);
    }
    return std::move(*url);
}

bool is_bot_id(std::string_view text) {
    // The four-character prefix leaves 20 or 32 characters, which must be lowercase hexadecimal
    // digits.
    if ((text.size() != 24 && text.size() != 36) || !text.starts_with("bot_")) {
        return false;
    }
    return text.substr(4).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

expected<void, std::string_view> check_file_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden file such as ".profile", not an extension. With several
    // dots the last one counts, so "a.tar.gz" is judged by "gz".
    if (dot == std::string::npos || dot == 0) {
        return unexpected(kFileNeedsExtensionText);
    }
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    // Comes before the character test below, which would also refuse a text that sanitising
    // changes, but with the other message.
    if (extension.empty() || utf8::sanitize(extension) != extension) {
        return unexpected(kFileNeedsExtensionText);
    }
    if (extension.size() > 12 ||
        extension.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos) {
        return unexpected(kUnsupportedExtensionText);
    }
    return {};
}

bool is_network_error_text(std::string_view text) {
    // The first two texts must match exactly; the third is a prefix, so whatever follows it is
    // accepted.
    return text == kNetworkConnectFailedText || text == kNetworkTimeoutText ||
           text.starts_with(kNetworkRequestFailedPrefix);
}

}  // namespace mirvok
