/*
 * Reduces the samples of a WAV clip to a fixed set of peak levels. The chunk walk only finds and
 * checks the format and the data range; `voice_waveform_peaks` then does the arithmetic on that
 * range and relies on the frame size and count worked out before it.
 */
#include "mirvok-window/playback/voice_waveform.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mirvok::window {

namespace {

std::uint32_t read_u32le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::uint16_t read_u16le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Does no length check, so the caller must know that the whole tag lies inside `bytes`.
bool has_tag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0;
}

struct WavData {
    std::size_t offset = 0;
    std::size_t size = 0;
};

}  // namespace

std::optional<VoiceWaveform> wav_voice_waveform(std::span<const std::uint8_t> bytes) {
    // Twenty bytes are the 12-byte RIFF header and one 8-byte chunk header, which keeps both tag
    // reads in range.
    if (bytes.size() < 20 || !has_tag(bytes, 0, "RIFF") || !has_tag(bytes, 8, "WAVE")) {
        return std::nullopt;
    }
    std::optional<std::uint16_t> channels;
    std::optional<WavData> data;
    std::size_t at = 12;
    // `at` never passes the end, so this unsigned subtraction can't wrap; the `min` at the foot of
    // the loop keeps it so.
    while (bytes.size() - at >= 8) {
        const std::uint64_t size = read_u32le(bytes.data() + at + 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body) {
            return std::nullopt;
        }
        if (has_tag(bytes, at, "fmt ")) {
            const auto* fmt = bytes.data() + body;
            if (size < 16 || read_u16le(fmt) != 1 || read_u16le(fmt + 14) != 16) {
                return std::nullopt;
            }
            channels = read_u16le(fmt + 2);
            if (data) {
                break;
            }
        } else if (has_tag(bytes, at, "data")) {
            data = WavData{body, static_cast<std::size_t>(size)};
            if (channels) {
                break;
            }
        }
        // The pad byte of an odd chunk may be missing at the very end of the file.
        at = std::min<std::uint64_t>(bytes.size(), body + size + (size & 1));
    }
    if (!channels || !data) {
        return std::nullopt;
    }
    const std::size_t frame_size = std::size_t{*channels} * 2;
    if (data->size == 0 || frame_size == 0 || data->size % frame_size != 0) {
        return std::nullopt;
    }
    return voice_waveform_peaks(data->size / frame_size, frame_size,
                                bytes.subspan(data->offset, data->size));
}

VoiceWaveform voice_waveform_peaks(std::size_t frames, std::size_t frame_size,
                                   std::span<const std::uint8_t> samples) {
    VoiceWaveform levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // With 10 frames, the first window would run from frame 0 to frame 0, and the `max` widens
        // it to one frame. With 50 frames, the second window covers frames 2 to 4.
        const std::size_t start = frame_size * (i * frames / 20);
        const std::size_t end = std::min(
            samples.size(), std::max(frame_size * ((i + 1) * frames / 20), start + frame_size));
        int peak = 0;
        for (std::size_t at = start; at + 2 <= end; at += 2) {
            const auto sample = static_cast<std::int16_t>(read_u16le(samples.data() + at));
            // Negated as an int because 32768 doesn't fit in 16 bits; shifted by 7 it gives 256,
            // which the cap lowers to 255.
            peak = std::max(peak, sample < 0 ? -int{sample} : int{sample});
        }
        levels[i] = static_cast<std::uint8_t>(std::min(peak >> 7, 255));
    }
    return levels;
}

}  // namespace mirvok::window
