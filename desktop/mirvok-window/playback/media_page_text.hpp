// The HTML documents of the player web views, written whole and byte for byte alike on every
// call: the audio page (the voice script, which plays at once and reports "started", "progress:N",
// "ended" and "error"), the video page (the position reports, "close-video" on Escape, and with a
// start position the seek to it) and the animation page around the lottie-web player. Every
// message goes to the host through `window.ipc.postMessage`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvok::window {

// The position in seconds as the shortest decimal that reads back as the same double, never with
// an exponent and without a trailing ".0" (3 s is "3", 100 ns is "0.0000001").
std::string start_position_text(std::uint64_t seconds, std::uint32_t nanoseconds);

std::string audio_page_text();

// `start` is the text of `start_position_text`, or none for a page that plays from the start
// (and then has the autoplay attribute).
std::string video_page_text(std::optional<std::string_view> start);

// `animation_json` is compact JSON with "<" and ">" already escaped; `player_script` is the
// lottie-web player.
std::string animation_page_text(std::string_view player_script, std::string_view animation_json);

}  // namespace mirvok::window
