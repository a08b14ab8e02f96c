// Numbers as the JSON readers and writers of the model records see them.
//
// A number read from JSON text stays one of three kinds: an unsigned integer, a negative
// integer, or a floating-point value (anything written with a fraction or an exponent, and
// integers beyond 64 bits). Floats are written as the shortest decimal that reads back to the
// same value, with ".0" on whole values of ordinary size and an exponent on very large or very
// small magnitudes; a non-finite value has no JSON form.
#pragma once

#include <cstdint>
#include <string>

namespace mirvok {

struct JsonNumber {
    enum class Kind : std::uint8_t { Unsigned, Signed, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t u = 0;  // Kind::Unsigned
    std::int64_t i = 0;   // Kind::Signed (negative, or -0)
    double f = 0;         // Kind::Float

    double as_double() const;
};

// The shortest decimal form of a finite 64-bit float (`single`: of the 32-bit float of the same
// value).
std::string format_json_float(double value, bool single = false);

// How error texts name a number met: integer `5`, floating point `1.5`.
std::string describe_json_number(const JsonNumber& n);

}  // namespace mirvok
