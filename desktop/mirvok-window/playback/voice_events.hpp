// What the voice page tells its player: `VoicePlayerEvent` and `voice_page_event`, which reads a
// page message. "started", "ended" and "error" are exact; "progress:" takes one optional '+' and
// decimal digits up to 20 (a number above 255 counts as unreadable); any other text is no event.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvok::window {

enum class VoicePlayerEventKind : std::uint8_t { Started = 0, Progress = 1, Ended = 2, Error = 3 };

struct VoicePlayerEvent {
    VoicePlayerEventKind kind = VoicePlayerEventKind::Started;
    // The played share in twentieths; 0 for every kind but Progress.
    std::uint8_t step = 0;
    bool operator==(const VoicePlayerEvent&) const = default;
};

std::optional<VoicePlayerEvent> voice_page_event(std::string_view message);

}  // namespace mirvok::window
