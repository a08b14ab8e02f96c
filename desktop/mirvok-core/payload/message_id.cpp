/*
 * Reads message ids from text with std::from_chars, after checking by hand the sign and first
 * digit, where its rules differ from those wanted here.
 */
#include "mirvok-core/payload/message_id.hpp"

#include <charconv>

namespace mirvok::core::payload {

std::optional<std::int64_t> decimal_message_id(std::string_view text) {
    // from_chars takes a leading '-' but not a '+', and nothing but digits may follow the sign.
    const bool plus = !text.empty() && text.front() == '+';
    const std::string_view number = plus ? text.substr(1) : text;
    // After a '+', a '-' is not skipped: "+-5" leaves "-5" as the digits and is refused below,
    // where from_chars alone would read -5.
    const std::string_view digits =
        !plus && !number.empty() && number.front() == '-' ? number.substr(1) : number;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The end test refuses "12a", which from_chars reads as 12; the error test refuses
    // 9223372036854775808, one above the largest value.
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> positive_message_id(std::string_view text) {
    const auto id = decimal_message_id(text);
    if (!id || *id < 1) {
        return std::nullopt;
    }
    return id;
}

}  // namespace mirvok::core::payload
