// The playback base against raw baselines measured in the same run; each printed ratio
// "baseline / ours" is our time over the baseline's:
// - `serve_private_media_request` answering 64 KiB ranges of a 25 MiB content, against a raw
//   64 KiB memcpy from the same offsets;
// - `amr_to_wav` of a 10-minute AMR clip (30,000 frames, encoded here by opencore-amrnb),
//   against a raw opencore decode loop over the same frames;
// - `wav_voice_waveform` of a 10-minute WAV, against a raw peak scan of its samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include "mirvok-window/playback/amr_wav.hpp"
#include "mirvok-window/playback/private_scheme.hpp"
#include "mirvok-window/playback/voice_waveform.hpp"
#include "ratio_reporter.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 25 MiB is 26,214,400 bytes, which is 400 blocks of the 64 KiB range size below.
constexpr std::size_t kContentBytes = 25u << 20;
constexpr std::size_t kRangeBytes = 64u << 10;
// A frame holds 160 samples at 8,000 a second, or 20 ms, so 30,000 frames last 600 seconds.
constexpr std::size_t kFrames = 30'000;

const mirvok::window::MediaContent& content() {
    static const mirvok::window::MediaContent shared = [] {
        auto bytes = std::make_shared<Bytes>(kContentBytes);
        // The fixed seed gives the same bytes in every run.
        std::mt19937 random(89);
        for (auto& b : *bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        return mirvok::window::MediaContent{"video/mp4", std::move(bytes)};
    }();
    return shared;
}

// The range starts, spread over the whole content so that copies do not stay in the cache.
std::size_t range_start(std::size_t i) {
    // The modulus is 399 blocks of 64 KiB, so a start is a multiple of 64 KiB, at most 398 blocks
    // in, and a full range fits behind it. For i = 1 the start is block 7919 mod 399 = 338. As
    // 7919 shares no factor with 399, any 399 successive values of i visit each of these starts
    // once.
    return (i * 7919 * kRangeBytes) % (kContentBytes - kRangeBytes);
}

void BM_ServeContentRange(benchmark::State& state) {
    // Made once, outside the loop. The bytes are held through a pointer, so this doesn't duplicate
    // the 25 MiB.
    const std::optional<mirvok::window::MediaContent> served = content();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t start = range_start(i++);
        // The end of an HTTP byte range is inclusive, hence the - 1: start 0 asks for
        // bytes=0-65535, exactly 65,536 bytes. The request is built inside the loop, so its
        // strings are part of the measured time.
        mirvok::window::PrivateMediaRequest request{
            "GET",
            "qvmedia://localhost/content",
            {{"Range",
              "bytes=" + std::to_string(start) + "-" + std::to_string(start + kRangeBytes - 1)}}};
        auto response = mirvok::window::serve_private_media_request(std::move(request), "", served);
        benchmark::DoNotOptimize(response.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRangeBytes));
}
BENCHMARK(BM_ServeContentRange);

void BM_RawRangeCopyBaseline(benchmark::State& state) {
    const Bytes& bytes = *content().bytes;
    // Allocated once, so the baseline's loop times the copy and no allocation.
    Bytes out(kRangeBytes);
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data() + range_start(i++), kRangeBytes);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume that memory is read here, so each copy has to be carried out
        // although the next one overwrites it.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRangeBytes));
}
BENCHMARK(BM_RawRangeCopyBaseline);

// The codec hands out its state as `void*`, which unique_ptr can't delete by itself; this deleter
// and the one below call the matching exit function.
struct EncoderClose {
    void operator()(void* state) const { Encoder_Interface_exit(state); }
};
struct DecoderClose {
    void operator()(void* state) const { Decoder_Interface_exit(state); }
};

// Ten minutes of speech-like sound at 12.2 kbit/s, and where each frame starts.
struct AmrClip {
    // Holds the file's magic as well as the frames. The offsets in `frames` count from the start
    // of this vector, so the first one is 6 and not 0.
    Bytes bytes;
    std::vector<std::size_t> frames;
};

const AmrClip& amr_clip() {
    static const AmrClip clip = [] {
        AmrClip made{{'#', '!', 'A', 'M', 'R', '\n'}, {}};
        // The argument 0 leaves discontinuous transmission off, so pauses aren't replaced by
        // shorter frames. One encoder serves the whole clip because it carries state from frame to
        // frame.
        const std::unique_ptr<void, EncoderClose> encoder{Encoder_Interface_init(0)};
        std::mt19937 random(4867);
        std::normal_distribution<double> noise(0, 600);
        for (std::size_t f = 0; f < kFrames; ++f) {
            short speech[160];
            for (int i = 0; i < 160; ++i) {
                // Time runs on across frames, so the tone has no jump at a frame's edge: frame 1
                // starts at 160 / 8000 = 0.02 s.
                const double t = static_cast<double>(f * 160 + i) / 8000;
                speech[i] = static_cast<short>(
                    5000 * std::sin(2 * M_PI * (180 + 40 * std::sin(t)) * t) + noise(random));
            }
            unsigned char out[64];
            const int size = Encoder_Interface_Encode(encoder.get(), MR122, speech, out, 0);
            // Taken before the frame is appended, when the size is still the position at which the
            // frame will start.
            made.frames.push_back(made.bytes.size());
            made.bytes.insert(made.bytes.end(), out, out + size);
        }
        return made;
    }();
    return clip;
}

void BM_AmrToWavTenMinutes(benchmark::State& state) {
    for (auto _ : state) {
        auto wav = mirvok::window::amr_to_wav(amr_clip().bytes);
        // SkipWithError only marks the benchmark as failed; the return is what keeps the empty
        // result from being dereferenced below.
        if (!wav) {
            state.SkipWithError("not converted");
            return;
        }
        benchmark::DoNotOptimize(wav->data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_AmrToWavTenMinutes)->Unit(benchmark::kMillisecond);

void BM_RawAmrDecodeLoopBaseline(benchmark::State& state) {
    const AmrClip& clip = amr_clip();
    for (auto _ : state) {
        // Each iteration decodes the clip from the start, and a decoder keeps state between
        // frames, so each one begins with a new decoder.
        const std::unique_ptr<void, DecoderClose> decoder{Decoder_Interface_init()};
        short samples[160];
        for (const std::size_t at : clip.frames) {
            // The decoder reads the frame's type from its first byte, so only the position is
            // passed, no length. The last argument, 0, marks the frame as good.
            Decoder_Interface_Decode(decoder.get(), clip.bytes.data() + at, samples, 0);
            benchmark::DoNotOptimize(samples);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_RawAmrDecodeLoopBaseline)->Unit(benchmark::kMillisecond);

const Bytes& ten_minute_wav() {
    // Converted once from the shared clip, so the waveform benchmark and the peak scan read the
    // same bytes.
    static const Bytes wav = *mirvok::window::amr_to_wav(amr_clip().bytes);
    return wav;
}

void BM_WavVoiceWaveformTenMinutes(benchmark::State& state) {
    for (auto _ : state) {
        auto levels = mirvok::window::wav_voice_waveform(ten_minute_wav());
        if (!levels) {
            state.SkipWithError("no waveform");
            return;
        }
        benchmark::DoNotOptimize(levels->data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * ten_minute_wav().size()));
}
BENCHMARK(BM_WavVoiceWaveformTenMinutes)->Unit(benchmark::kMicrosecond);

// The largest sample magnitude of the whole data, in one pass over its samples (set apart once).
void BM_RawPeakScanBaseline(benchmark::State& state) {
    const Bytes& wav = ten_minute_wav();
    // Takes the samples to be 16 bits wide and to start after 44 bytes, the usual length of a
    // plain PCM WAV header. Copying them into a vector of their own before the loop gives aligned
    // samples and keeps the copy out of the timing.
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    for (auto _ : state) {
        int peak = 0;
        for (const std::int16_t sample : samples) {
            // Widened to int before abs, because the magnitude of -32768 is 32768, which doesn't
            // fit in 16 bits.
            peak = std::max(peak, std::abs(int{sample}));
        }
        benchmark::DoNotOptimize(peak);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wav.size()));
}
BENCHMARK(BM_RawPeakScanBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

// Builds the shared inputs before any benchmark runs, so that filling 25 MiB and encoding ten
// minutes of sound don't fall into a timed loop. `ten_minute_wav()` builds the AMR clip on its
// way.
int main(int argc, char** argv) {
    (void)content();
    (void)ten_minute_wav();
    // The baseline comes first in each pair. The names are plain strings, so renaming a benchmark
    // function means changing them here too.
    return mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_RawRangeCopyBaseline", "BM_ServeContentRange"},
         {"BM_RawAmrDecodeLoopBaseline", "BM_AmrToWavTenMinutes"},
         {"BM_RawPeakScanBaseline", "BM_WavVoiceWaveformTenMinutes"}});
}
