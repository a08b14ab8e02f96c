// The lottie-web 5.13.0 player (its SVG-renderer build), embedded in the program as a resource;
// read once, then shared by every animation page.
#pragma once

#include <cstddef>
#include <string_view>

namespace mirvok::window {

inline constexpr std::size_t kLottiePlayerBytes = 168'394;

std::string_view lottie_player_script();

}  // namespace mirvok::window
