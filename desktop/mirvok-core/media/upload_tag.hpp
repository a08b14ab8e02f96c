// The pieces of the tags that keep multipart boundaries and storage paths apart: the time since
// 1970 in nanoseconds and counters, in lower-case hexadecimal without leading zeros.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::core::media {

// The text of a system clock set before 1970.
inline constexpr std::string_view kClockBeforeEpochText =
    "second time provided was later than self";

std::string lower_hex(unsigned __int128 value);

// Nanoseconds since 1970 (an unsigned 128-bit number), or the clock's error text.
expected<std::string, std::string> epoch_nanoseconds_hex();

}  // namespace mirvok::core::media
