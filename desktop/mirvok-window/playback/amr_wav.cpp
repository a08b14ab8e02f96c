/*
 * Turns an AMR clip into a WAV in one growing buffer: a header with blank lengths comes first,
 * each decoded frame is added behind it, and the lengths are filled in once the total is known. A
 * frame is measured and checked against the remaining input before the decoder sees its bytes. One
 * decoder serves the whole clip, since speech decoding carries state from frame to frame, and a
 * failure drops the partial WAV and returns a text.
 */
#include "mirvok-window/playback/amr_wav.hpp"

#include <array>
#include <cstring>
#include <memory>

#include <opencore-amrnb/interf_dec.h>

namespace mirvok::window {

namespace {

constexpr std::string_view kAmrHeader = "#!AMR\n";

// The bytes of a frame, its type byte included, by frame type; 0 for a type that is no frame of
// this format (12 to 14 are reserved, 9 to 11 belong to other codecs).
constexpr std::array<std::uint8_t, 16> kAmrFrameBytes = {13, 14, 16, 18, 20, 21, 27, 32,
                                                         6,  0,  0,  0,  0,  0,  0,  1};

// Runs the decoder's exit on every return from amr_to_wav once a decoder exists, the error returns
// included.
struct DecoderClose {
    void operator()(void* state) const { Decoder_Interface_exit(state); }
};

void put_u32le(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::vector<std::uint8_t> wav_header() {
    std::vector<std::uint8_t> out(kWavHeaderBytes);
    std::memcpy(out.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
    put_u32le(out, 16, 16);
    out[20] = 1;  // PCM
    out[22] = 1;  // mono
    put_u32le(out, 24, 8000);
    // Bytes per second: 8,000 samples of 2 bytes each.
    put_u32le(out, 28, 16000);
    out[32] = 2;
    out[34] = 16;
    std::memcpy(out.data() + 36, "data", 4);
    return out;
}

}  // namespace

bool has_amr_header(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kAmrHeader.size() &&
           std::memcmp(bytes.data(), kAmrHeader.data(), kAmrHeader.size()) == 0;
}

expected<std::vector<std::uint8_t>, std::string_view> amr_to_wav(
    std::span<const std::uint8_t> bytes) {
    if (!has_amr_header(bytes)) {
        return unexpected(kAmrUnreadableText);
    }
    const std::unique_ptr<void, DecoderClose> decoder{Decoder_Interface_init()};
    if (!decoder) {
        return unexpected(kAmrUnreadableText);
    }
    auto wav = wav_header();
    std::size_t at = kAmrHeader.size();
    std::size_t frames = 0;
    std::array<short, kAmrFrameSamples> samples{};
    while (at < bytes.size()) {
        if (frames == kMaxAmrFrames) {
            return unexpected(kAmrTooLongText);
        }
        ++frames;
        // Bits 3 to 6 hold the type: 0x3C gives 7, a frame of 32 bytes.
        const std::size_t length = kAmrFrameBytes[(bytes[at] >> 3) & 0x0f];
        // at is below bytes.size() here, so the subtraction cannot wrap.
        if (length == 0 || length > bytes.size() - at) {
            return unexpected(kAmrBadFrameText);
        }
        Decoder_Interface_Decode(decoder.get(), bytes.data() + at, samples.data(), 0);
        at += length;
        const std::size_t end = wav.size();
        wav.resize(end + sizeof samples);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto sample = static_cast<std::uint16_t>(samples[i]);
            wav[end + 2 * i] = static_cast<std::uint8_t>(sample);
            wav[end + 2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
    }
    if (wav.size() == kWavHeaderBytes) {
        return unexpected(kAmrEmptyText);
    }
    // One frame gives 364 bytes, so 356 goes here and 320 below; the frame limit keeps both far
    // within 32 bits.
    put_u32le(wav, 4, static_cast<std::uint32_t>(wav.size() - 8));
    put_u32le(wav, 40, static_cast<std::uint32_t>(wav.size() - kWavHeaderBytes));
    return wav;
}

}  // namespace mirvok::window
