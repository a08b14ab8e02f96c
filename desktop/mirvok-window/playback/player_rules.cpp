#include "mirvok-window/playback/player_rules.hpp"

#include <algorithm>
#include <cmath>

#include "mirvok-window/playback/unsigned_text.hpp"

namespace mirvok::window {

namespace {

constexpr double kViewInset = 8.0;
constexpr double kHeaderRem = 3.5;
constexpr std::string_view kCloseVideo = "close-video";
constexpr std::string_view kPositionPrefix = "position-ms:";

int physical(double value) {
    return static_cast<int>(std::max(0.0, std::round(value)));
}

}  // namespace

PhysicalRect player_view_bounds(double width, double height, double scale, double rem) {
    const double header = kHeaderRem * rem;
    return PhysicalRect{
        physical(kViewInset * scale),
        physical(header * scale),
        physical((width - 2 * kViewInset) * scale),
        physical((height - header - kViewInset) * scale),
    };
}

PlayerPageMessage read_player_page_message(std::string_view text) {
    if (text == kCloseVideo) {
        return CloseVideoMessage{};
    }
    if (!text.starts_with(kPositionPrefix)) {
        return std::monostate{};
    }
    const std::optional<std::uint64_t> ms = read_unsigned_text(text.substr(kPositionPrefix.size()));
    if (!ms) {
        return std::monostate{};
    }
    return MediaStart{*ms / 1000, static_cast<std::uint32_t>(*ms % 1000 * 1'000'000)};
}

}  // namespace mirvok::window
