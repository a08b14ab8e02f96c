// Small helpers the world's source files share: membership in a range, the key of a person
// conversation and the clock in seconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace mirvok::dev {

template <class Range, class Value, class Projection = std::identity>
bool has(const Range& range, const Value& value, Projection projection = {}) {
    return std::ranges::find(range, value, projection) != std::ranges::end(range);
}

inline std::string person_key(const std::string& a, const std::string& b) {
    return "p:" + std::min(a, b) + "|" + std::max(a, b);
}

inline std::uint32_t now_seconds() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace mirvok::dev
