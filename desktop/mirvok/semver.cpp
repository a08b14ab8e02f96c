/*
 * Parses a version by cutting the text from its right end: build metadata from the first '+', then
 * the pre-release from the first '-' of what is left, then the three numbers. A part that breaks
 * its rule ends the parse with no value. The comparison leans on what parsing ensures, above all
 * that numeric pre-release identifiers carry no leading zeros, so it can order them as text
 * without converting them or limiting their length.
 */
#include "mirvok/semver.hpp"

#include <algorithm>
#include <tuple>

#include "mirvok/ascii.hpp"

namespace mirvok {

namespace {

bool is_identifier_char(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Also true for empty text, so parse_number and parse_identifiers rule that out themselves.
bool is_numeric(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c); });
}

// Digits only, no leading zero unless it is "0", fitting 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty() || !is_numeric(text) || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the value cannot wrap. At 1844674407370955161 a next digit
        // 5 still fits and gives UINT64_MAX, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Dot-separated non-empty identifiers; numeric pre-release identifiers carry no leading zero.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
    std::vector<std::string> identifiers;
    for (;;) {
        // Without a dot the part is the whole rest and the loop ends after it. In "a." the second
        // round sees an empty part and refuses the text.
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) {
            return std::nullopt;
        }
        // "0" and "0a" pass and "01" does not; in build metadata "01" is fine.
        if (pre_release && is_numeric(part) && part.size() > 1 && part[0] == '0') {
            return std::nullopt;
        }
        identifiers.emplace_back(part);
        if (dot == std::string_view::npos) {
            return identifiers;
        }
        text.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_numeric = is_numeric(a), b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros the longer number is the larger one.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        // Digit strings of equal length sort as text just as they do by value.
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer version;
    // Cut first because build identifiers may contain '-': "1.0.0+a-b" has no pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) {
            return std::nullopt;
        }
        version.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // The first '-' separates; later ones belong to identifiers, so "1.0.0-a-b" has the single
    // identifier "a-b".
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) {
            return std::nullopt;
        }
        version.pre_release = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* const numbers[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = i < 2 ? text.find('.') : std::string_view::npos;
        if (i < 2 && dot == std::string_view::npos) {
            return std::nullopt;
        }
        const auto number = parse_number(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        *numbers[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        c != 0) {
        return c;
    }
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // As bools, true is above false, so the side without a pre-release wins; two empty lists
        // are equal.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) {
            return c;
        }
    }
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace mirvok
