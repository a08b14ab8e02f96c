// Decimal texts of integers, as the service and the window print them.
#pragma once

#include <cstdint>
#include <string>

namespace mirvok {

// The decimal text of a signed 64-bit value, "-" first when negative (the most negative value
// included).
std::string format_i64(std::int64_t value);

}  // namespace mirvok
