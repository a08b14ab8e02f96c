// AMR-NB clips in the storage format, encoded here by opencore-amrnb's encoder: a tone is
// encoded once per mode and its frames are repeated, so a ten-minute clip costs no encoding.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <opencore-amrnb/interf_enc.h>

namespace mirvok::window::test {

struct AmrEncoderClose {
    void operator()(void* state) const { Encoder_Interface_exit(state); }
};

// Eight frames of a 440 Hz tone in `mode` (speech frames, so none is NO_DATA).
inline std::vector<std::vector<std::uint8_t>> amr_tone_frames(Mode mode) {
    const std::unique_ptr<void, AmrEncoderClose> encoder{Encoder_Interface_init(0)};
    std::vector<std::vector<std::uint8_t>> frames;
    for (int f = 0; f < 8; ++f) {
        short speech[160];
        for (int i = 0; i < 160; ++i) {
            speech[i] =
                static_cast<short>(8000 * std::sin(2 * M_PI * 440 * (f * 160 + i) / 8000.0));
        }
        unsigned char out[64];
        const int size = Encoder_Interface_Encode(encoder.get(), mode, speech, out, 0);
        frames.emplace_back(out, out + size);
    }
    return frames;
}

inline std::vector<std::uint8_t> amr_header() {
    constexpr std::string_view header = "#!AMR\n";
    return {header.begin(), header.end()};
}

// The header and `count` frames, cycling through the tone's frames.
inline std::vector<std::uint8_t> amr_clip(std::size_t count, Mode mode = MR122) {
    const auto frames = amr_tone_frames(mode);
    auto clip = amr_header();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& frame = frames[i % frames.size()];
        clip.insert(clip.end(), frame.begin(), frame.end());
    }
    return clip;
}

}  // namespace mirvok::window::test
