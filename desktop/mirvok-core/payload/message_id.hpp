// Message ids as the service numbers them: signed 64-bit decimal numbers, positive for every
// message it stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvok::core::payload {

// An optional '+' or '-' and one or more ASCII digits, nothing else (no blanks), whose value fits
// a signed 64-bit number; none otherwise.
std::optional<std::int64_t> decimal_message_id(std::string_view text);

// A `decimal_message_id` of at least 1; none otherwise.
std::optional<std::int64_t> positive_message_id(std::string_view text);

}  // namespace mirvok::core::payload
