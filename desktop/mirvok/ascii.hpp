// Character classes of ASCII alone, whatever the locale: the formats read here (JSON, URLs,
// version texts) define their digits as these.
#pragma once

namespace mirvok {

constexpr bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace mirvok
