// Compile-time checks and the name lookup shared by the request and event kind lists: numbers run
// from 0 without a gap, names are unique, and a kind outside the list is named "Unknown".
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace mirvok::core::kind_list {

template <std::size_t N>
constexpr bool numbered_from_zero(const std::array<int, N>& numbers) {
    for (std::size_t i = 0; i < N; ++i) {
        if (numbers[i] != static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}

template <std::size_t N>
constexpr bool names_unique(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (names[i] == names[j]) {
                return false;
            }
        }
    }
    return true;
}

template <std::size_t N, class Kind>
constexpr std::string_view name_of(const std::array<std::string_view, N>& names, Kind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < N ? names[index] : std::string_view("Unknown");
}

}  // namespace mirvok::core::kind_list
