#include "mirvok/json_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace mirvok {

double JsonNumber::as_double() const {
    switch (kind) {
        case Kind::Unsigned:
            return static_cast<double>(u);
        case Kind::Signed:
            return static_cast<double>(i);
        case Kind::Float:
            return f;
    }
    return f;
}

std::string format_json_float(double value, bool single) {
    if (!std::isfinite(single ? static_cast<float>(value) : value)) {
        return "null";
    }
    char buf[64];
    const auto r = single
                       ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                                       std::chars_format::scientific)
                       : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));

    // Split "-d.ddde+XX" into sign, digits and the decimal exponent of the first digit.
    std::string out;
    std::size_t pos = 0;
    if (sci[pos] == '-') {
        out += '-';
        ++pos;
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e; ++i) {
        if (sci[i] != '.') {
            digits += sci[i];
        }
    }
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    const int n = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // position of the decimal point after the first digit
    const int max_plain = single ? 13 : 16;
    const int min_plain = single ? -6 : -5;

    if (n <= kk && kk <= max_plain) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - n), '0');
        out += ".0";
    } else if (0 < kk && kk <= max_plain) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (min_plain < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

std::string describe_json_number(const JsonNumber& n) {
    switch (n.kind) {
        case JsonNumber::Kind::Unsigned:
            return "integer `" + std::to_string(n.u) + "`";
        case JsonNumber::Kind::Signed:
            return "integer `" + std::to_string(n.i) + "`";
        case JsonNumber::Kind::Float:
            break;
    }
    return "floating point `" + format_json_float(n.f) + "`";
}

}  // namespace mirvok
