/*
 * Turns one text posted by the voice page into a typed event, trying the exact words first and
 * then the prefixed number, so a text that fits neither gives nothing.
 */
#include "mirvok-window/playback/voice_events.hpp"

#include "mirvok-window/playback/unsigned_text.hpp"

namespace mirvok::window {

std::optional<VoicePlayerEvent> voice_page_event(std::string_view message) {
    using Kind = VoicePlayerEventKind;
    if (message == "started") {
        return VoicePlayerEvent{Kind::Started};
    }
    if (message == "ended") {
        return VoicePlayerEvent{Kind::Ended};
    }
    if (message == "error") {
        return VoicePlayerEvent{Kind::Error};
    }
    constexpr std::string_view progress = "progress:";
    if (message.starts_with(progress)) {
        // Steps above 255 are unreadable; readable ones above 20 are no event either.
        const auto step = read_unsigned_text(message.substr(progress.size()), 255);
        // "progress:+7" gives step 7; "progress:21" and a bare "progress:" both fall through to no
        // event.
        if (step && *step <= 20) {
            return VoicePlayerEvent{Kind::Progress, static_cast<std::uint8_t>(*step)};
        }
    }
    return std::nullopt;
}

}  // namespace mirvok::window
