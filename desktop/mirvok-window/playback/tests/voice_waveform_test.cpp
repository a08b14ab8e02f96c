// The voice page's messages as player events, and the 20-level waveform of WAV clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-window/playback/tests/wav_clips.hpp"
#include "mirvok-window/playback/voice_events.hpp"
#include "mirvok-window/playback/voice_waveform.hpp"

namespace mirvok::window {
namespace {

using test::ByteVector;
using test::data_chunk;
using test::fmt_chunk;
using test::mono_wav;
using test::riff;
using Kind = VoicePlayerEventKind;

// Names match whole and in exact case; anything unknown gives no event, not an Error. The step is
// a decimal from 0 to 20, with leading zeros or one plus allowed. 256 is in the table because cut
// to eight bits it would be 0 and pass as a valid step.
TEST(VoicePageEvents, MessageTable) {
    const std::pair<std::string_view, std::optional<VoicePlayerEvent>> cases[] = {
        {"started", VoicePlayerEvent{Kind::Started}},
        {"ended", VoicePlayerEvent{Kind::Ended}},
        {"error", VoicePlayerEvent{Kind::Error}},
        {"progress:0", VoicePlayerEvent{Kind::Progress, 0}},
        {"progress:20", VoicePlayerEvent{Kind::Progress, 20}},
        {"progress:+7", VoicePlayerEvent{Kind::Progress, 7}},
        {"progress:007", VoicePlayerEvent{Kind::Progress, 7}},
        {"progress:21", std::nullopt},
        {"progress:", std::nullopt},
        {"progress:+", std::nullopt},
        {"progress:-3", std::nullopt},
        {"progress:999", std::nullopt},
        {"progress:256", std::nullopt},
        {"progress:1 ", std::nullopt},
        {"progress:++1", std::nullopt},
        {"Started", std::nullopt},
        {"ended ", std::nullopt},
        {"progress", std::nullopt},
        {"position-ms:10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [message, event] : cases) {
        EXPECT_EQ(voice_page_event(message), event) << message;
    }
}

TEST(VoiceWaveform, EightThousandFramesGiveTwentyLevelsOfFourHundred) {
    // Level i holds one peak of 300 × (i + 1) in its last frame; a level that reached into the
    // next would show that one's peak.
    std::vector<std::int16_t> samples(8000);
    for (int i = 0; i < 20; ++i) {
        // 8000 / 20 = 400 frames a level, so level i ends at frame i * 400 + 399. Odd levels get a
        // negative peak, since the level must come from the magnitude.
        samples[i * 400 + 399] = static_cast<std::int16_t>(300 * (i + 1) * (i % 2 ? -1 : 1));
    }
    const auto levels = wav_voice_waveform(mono_wav(samples));
    ASSERT_TRUE(levels);
    for (int i = 0; i < 20; ++i) {
        // The sum is multiplied before the shift: level 0 is 300 >> 7 = 2, level 19 is 6000 >> 7 =
        // 46. The cap of 255 is not reached here; LevelScale covers it.
        EXPECT_EQ((*levels)[i], std::min(300 * (i + 1) >> 7, 255)) << i;
    }
}

TEST(VoiceWaveform, FewerThanTwentyFramesRepeatFrames) {
    const auto levels = wav_voice_waveform(mono_wav({128, 256, 512, 1024, 2048}));
    ASSERT_TRUE(levels);
    for (int i = 0; i < 20; ++i) {
        // Five frames over twenty levels serve four levels each. Level 7 takes frame 7 * 5 / 20 =
        // 1, whose sample 256 gives 256 >> 7 = 2.
        EXPECT_EQ((*levels)[i], (128 << (i * 5 / 20)) >> 7) << i;
    }
}

// A level is the magnitude divided by 128, rounded down and capped. 32639 is the last value below
// 255 * 128 = 32640 and gives 254. The magnitude of -32768 does not fit 16 bits and would give
// 256, so it needs both a wider type and the cap.
TEST(VoiceWaveform, LevelScale) {
    const std::pair<std::int16_t, std::uint8_t> cases[] = {
        {-32768, 255}, {32767, 255}, {32639, 254}, {-32639, 254}, {300, 2},
        {-300, 2},     {127, 0},     {128, 1},     {0, 0},
    };
    for (const auto& [sample, level] : cases) {
        // Twenty equal frames give each level exactly one, so the first and the last level both
        // show the sample.
        const auto levels = wav_voice_waveform(mono_wav(std::vector<std::int16_t>(20, sample)));
        ASSERT_TRUE(levels);
        EXPECT_EQ((*levels)[0], level) << sample;
        EXPECT_EQ((*levels)[19], level) << sample;
    }
}

TEST(VoiceWaveform, StereoTakesBothChannels) {
    // 40 frames of left, right; the right channel's peak lies in frame 39.
    std::vector<std::int16_t> samples(80, 10);
    // Index 79 is 39 * 2 + 1, the right sample of the last frame. Each level covers two frames, so
    // level 19 holds frames 38 and 39 and level 18 sees only the quiet 10s.
    samples[79] = -5000;
    const auto levels = wav_voice_waveform(riff({fmt_chunk(1, 2, 16), data_chunk(samples)}));
    ASSERT_TRUE(levels);
    EXPECT_EQ((*levels)[18], 0);
    EXPECT_EQ((*levels)[19], 5000 >> 7);
}

TEST(VoiceWaveform, ChunkOrderAndSkippedChunks) {
    // 12800 >> 7 is 100 while a silent chunk gives 0, so the first level tells which "data" chunk
    // was read.
    const std::vector<std::int16_t> loud(40, 12800);
    ByteVector list;
    test::put_tag(list, "LIST");
    // The declared size 3 leaves out the pad byte. A reader that moved on by 3 instead of 4 would
    // look for the next tag one byte too early.
    test::put_le(list, 3, 4);
    list.insert(list.end(), {'a', 'b', 'c', 0});  // odd size and its pad byte
    const ByteVector with_list = riff({list, fmt_chunk(1, 1, 16), data_chunk(loud)});
    const ByteVector data_first = riff({data_chunk(loud), fmt_chunk(1, 1, 16)});
    // With "fmt " found first, the first "data" chunk is the one used.
    const ByteVector fmt_first_two_data =
        riff({fmt_chunk(1, 1, 16), data_chunk(loud), data_chunk(std::vector<std::int16_t>(40))});
    // Before "fmt ", a later "data" chunk replaces an earlier one.
    const ByteVector replaced =
        riff({data_chunk(std::vector<std::int16_t>(40)), data_chunk(loud), fmt_chunk(1, 1, 16)});
    for (const auto* wav : {&with_list, &data_first, &fmt_first_two_data, &replaced}) {
        const auto levels = wav_voice_waveform(*wav);
        ASSERT_TRUE(levels);
        EXPECT_EQ((*levels)[0], 100);
    }
}

TEST(VoiceWaveform, NoWaveform) {
    const std::vector<std::int16_t> samples(40, 1000);
    // Three samples are 6 bytes, one and a half stereo frames of 4 bytes.
    ByteVector stereo_odd = riff({fmt_chunk(1, 2, 16), data_chunk({1, 2, 3})});
    // Forty samples fill 80 bytes, so a declared 82 reaches two bytes past the end of the file.
    ByteVector too_large = riff({fmt_chunk(1, 1, 16), data_chunk(samples, 82)});
    ByteVector short_fmt = riff({fmt_chunk(1, 1, 16), data_chunk(samples)});
    // Offset 16 is the low byte of the size: 12 bytes of RIFF header, then the 4 of the tag.
    short_fmt[16] = 14;  // "fmt " declares 14 bytes
    ByteVector not_wave = mono_wav(samples);
    const ByteVector whole = mono_wav(samples);
    // Offset 8 is the first letter of "WAVE"; the tag has to match in case too.
    not_wave[8] = 'w';
    const std::pair<const char*, ByteVector> cases[] = {
        {"8-bit", riff({fmt_chunk(1, 1, 8), data_chunk(samples)})},
        {"float", riff({fmt_chunk(3, 1, 32), data_chunk(samples)})},
        {"data larger than the file", too_large},
        {"stereo data not a multiple of 4", stereo_odd},
        {"short fmt", short_fmt},
        {"no data", riff({fmt_chunk(1, 1, 16)})},
        {"no fmt", riff({data_chunk(samples)})},
        {"empty data", riff({fmt_chunk(1, 1, 16), data_chunk({})})},
        {"zero channels", riff({fmt_chunk(1, 0, 16), data_chunk(samples)})},
        {"not WAVE", not_wave},
        {"too short", ByteVector(whole.begin(), whole.begin() + 19)},
    };
    for (const auto& [name, wav] : cases) {
        EXPECT_FALSE(wav_voice_waveform(wav)) << name;
    }
}

}  // namespace
}  // namespace mirvok::window
