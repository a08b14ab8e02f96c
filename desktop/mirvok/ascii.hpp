// Character classes of ASCII alone, whatever the locale: the formats read here (JSON, URLs,
// version texts, HTTP header names) define their digits and letters as these.
#pragma once

#include <algorithm>
#include <string_view>

namespace mirvok {

constexpr bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal but for the case of ASCII letters.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace mirvok
