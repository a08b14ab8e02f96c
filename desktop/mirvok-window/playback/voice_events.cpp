#include "mirvok-window/playback/voice_events.hpp"

namespace mirvok::window {

namespace {

std::optional<std::uint8_t> progress_step(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) {
            return std::nullopt;
        }
    }
    if (value > 20) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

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
        if (const auto step = progress_step(message.substr(progress.size()))) {
            return VoicePlayerEvent{Kind::Progress, *step};
        }
    }
    return std::nullopt;
}

}  // namespace mirvok::window
