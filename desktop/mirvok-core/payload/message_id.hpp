// Message ids as the service numbers them: positive signed 64-bit decimal numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvok::core::payload {

// An optional '+' or '-' and one or more ASCII digits, nothing else (no blanks), whose value fits
// a signed 64-bit number and is at least 1; none otherwise.
std::optional<std::int64_t> positive_message_id(std::string_view text);

}  // namespace mirvok::core::payload
