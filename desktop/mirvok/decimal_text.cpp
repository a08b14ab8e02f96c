/*
 * Writes into a 24-character stack buffer; the longest value needs 20, sign included.
 */
#include "mirvok/decimal_text.hpp"

#include <charconv>

namespace mirvok {

std::string format_i64(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace mirvok
