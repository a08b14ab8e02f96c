// The 20-level waveform of a voice clip.
//
// `wav_voice_waveform` walks the RIFF chunks of a WAV file (each padded to an even length; a
// chunk larger than what remains ends it with nothing) for a 16-bit PCM "fmt " and a "data" chunk,
// in either order, and gives the peaks of the data; any other format, a data size of 0 or not a
// whole number of frames gives none. `voice_waveform_peaks` splits N frames of F bytes into
// twentieths of at least one frame each and gives each one's largest sample magnitude (−32768
// counts as 32768) shifted right by 7 and capped at 255. Pure, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "mirvok-window/playback/media_content.hpp"

namespace mirvok::window {

std::optional<VoiceWaveform> wav_voice_waveform(std::span<const std::uint8_t> bytes);

VoiceWaveform voice_waveform_peaks(std::size_t frames, std::size_t frame_size,
                                   std::span<const std::uint8_t> samples);

}  // namespace mirvok::window
