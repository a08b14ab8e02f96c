// The pure rules of the media player window.
//
// `player_view_bounds`: where the web view lies, in physical pixels, in a window whose content is
// `width` × `height` logical pixels at `scale` with a rem of `rem` pixels: 8 px inside the left,
// right and bottom edges, under a 3.5 rem header; each value rounded half away from zero, and a
// negative one made 0.
//
// `read_player_page_message`: "close-video" closes; "position-ms:" with one optional '+' and
// decimal digits (no 64-bit overflow) is a position; everything else is nothing.
//
// `PositionCell`: the last position a page reported, shared by the page's handler and the
// window's release; its lock is held for one assignment or one read.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <variant>

#include "mirvok-window/playback/media_page.hpp"

namespace mirvok::window {

struct PhysicalRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalRect&) const = default;
};

PhysicalRect player_view_bounds(double width, double height, double scale, double rem);

struct CloseVideoMessage {
    bool operator==(const CloseVideoMessage&) const = default;
};
using PlayerPageMessage = std::variant<std::monostate, CloseVideoMessage, MediaStart>;

PlayerPageMessage read_player_page_message(std::string_view text);

class PositionCell {
  public:
    void store(MediaStart position) {
        std::lock_guard lock(mutex_);
        position_ = position;
    }
    std::optional<MediaStart> read() const {
        std::lock_guard lock(mutex_);
        return position_;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<MediaStart> position_;
};

}  // namespace mirvok::window
