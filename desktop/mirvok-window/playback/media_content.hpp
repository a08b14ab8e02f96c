// What a player is handed: `MediaContent`, the bytes served under "/content" with their MIME type,
// and `MediaPage`, one prepared media item (the page text, the optional content, the waveform of
// a voice clip and the video flag). The bytes are immutable and shared by reference count, so a
// page moves into a player without a copy and several threads may read them at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvok::window {

using MediaBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The peak level of each twentieth of a voice clip, 0 to 255.
using VoiceWaveform = std::array<std::uint8_t, 20>;

struct MediaContent {
    // One of the fixed MIME texts of media_page.hpp, so it outlives every page.
    std::string_view mime;
    MediaBytes bytes;
};

struct MediaPage {
    std::string page;
    // Absent for an animation page, which carries everything inline.
    std::optional<MediaContent> content;
    std::optional<VoiceWaveform> waveform;
    bool is_video = false;
};

}  // namespace mirvok::window
