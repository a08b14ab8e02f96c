// Preparing media pages: container recognition and MIME types, AMR clips (encoded here by
// opencore-amrnb) converted to WAV, the Lottie checks, and each kind of page compared whole with
// its fixture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mirvok-window/playback/amr_wav.hpp"
#include "mirvok-window/playback/lottie_player.hpp"
#include "mirvok-window/playback/media_page.hpp"
#include "mirvok-window/playback/media_page_text.hpp"
#include "mirvok-window/playback/tests/amr_clips.hpp"
#include "mirvok-window/playback/tests/wav_clips.hpp"
#include "mirvok-window/playback/voice_waveform.hpp"
#include "testing/build_paths.hpp"

namespace mirvok::window {
namespace {

using test::bytes_of;
using test::ByteVector;

// Checks media page preparation from raw bytes up to the finished page. The sniffing and MIME
// tables come first, then `prepare_media_page` is run on the same kinds of bytes, where type 4
// stands for a voice clip and 5 for a video. AMR clips are built in memory, converted by
// `amr_to_wav` and read back through the little-endian helpers. The Lottie tests feed small JSON
// texts to the checks, and the last page test compares whole pages with fixture files. `shared`
// wraps bytes in the shared buffer that `prepare_media_page` takes, so a test can keep the pointer
// and compare it later.
MediaBytes shared(ByteVector bytes) {
    return std::make_shared<const ByteVector>(std::move(bytes));
}

// A fixture that can't be opened comes back as an empty string, so the comparison with the page
// fails instead of passing unnoticed.
std::string fixture(const char* name) {
    // Binary mode keeps line endings as they are on disk, since pages are compared byte for byte.
    std::ifstream in(
        mirvok::testing::source_dir() / "desktop/mirvok-window/playback/tests/fixtures" / name,
        std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads a little-endian number without a bounds check, so callers assert the size first. Bytes 24
// 00 00 00 (hex) give 36.
std::uint32_t u32_at(const ByteVector& bytes, std::size_t at) {
    // The bytes are promoted to int for the shifts. The top one is made unsigned first, because a
    // value of 0x80 or more shifted by 24 would reach int's sign bit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// Little-endian as well: bytes 40 1F (hex) give 0x1F40, which is 8000.
std::uint16_t u16_at(const ByteVector& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The literal is split after \x20 because a hex escape takes in as many hex digits as follow, and
// the "f" of "ftyp" is one.
const ByteVector kMp4Start = bytes_of(
    "\0\0\0\x20"
    "ftypisom");
const ByteVector kWebmStart = {0x1A, 0x45, 0xDF, 0xA3, 0x01};

// `voice` is the extension expected for type 4 and `other` the one for types 5 and 1; none means
// the bytes are not recognised for that type.
struct SniffCase {
    const char* name;
    ByteVector bytes;
    std::optional<std::string_view> voice;
    std::optional<std::string_view> other;
};

TEST(MediaPage, SniffTable) {
    // The FF start looks like the beginning of an MPEG sync word, but the next byte is 0, so the
    // "ftyp" at offset 4 must still decide.
    ByteVector ff_ftyp = kMp4Start;
    ff_ftyp[0] = 0xFF;
    // After FF, the second byte tells the audio kinds apart. F1 and F9 have all four top bits set
    // and layer bits 00, which is ADTS. FB and E2 have the top three bits set and layer bits 01,
    // which is MP3. E0 has the three sync bits but layer bits 00, and without the fourth bit that
    // is neither. The short rows stop one byte before a signature is complete: 3 of "OggS", 11 of
    // a WAV's 12, 7 of the 8 up to the end of "ftyp".
    const SniffCase cases[] = {
        {"ogg", bytes_of("OggS\0"), ".ogg", std::nullopt},
        {"ogg, 3 bytes", bytes_of("Ogg"), std::nullopt, std::nullopt},
        {"wav", bytes_of("RIFF\x24\0\0\0WAVE"), ".wav", std::nullopt},
        {"riff without wave", bytes_of("RIFF\x24\0\0\0AVI "), std::nullopt, std::nullopt},
        {"wav, 11 bytes", bytes_of("RIFF\x24\0\0\0WAV"), std::nullopt, std::nullopt},
        {"id3", bytes_of("ID3"), ".mp3", std::nullopt},
        {"adts FF F1", {0xFF, 0xF1}, ".aac", std::nullopt},
        {"adts FF F9", {0xFF, 0xF9, 0, 0}, ".aac", std::nullopt},
        {"mpeg FF FB", {0xFF, 0xFB}, ".mp3", std::nullopt},
        {"mpeg FF E2", {0xFF, 0xE2}, ".mp3", std::nullopt},
        {"FF E0: no layer", {0xFF, 0xE0, 0, 0}, std::nullopt, std::nullopt},
        {"FF 00 00 00", {0xFF, 0x00, 0x00, 0x00}, std::nullopt, std::nullopt},
        {"FF alone", {0xFF}, std::nullopt, std::nullopt},
        {"FF then ftyp", ff_ftyp, ".m4a", ".mp4"},
        {"webm", kWebmStart, ".webm", ".webm"},
        {"mp4", kMp4Start, ".m4a", ".mp4"},
        {"ftyp, 7 bytes", ByteVector(kMp4Start.begin(), kMp4Start.begin() + 7), std::nullopt,
         std::nullopt},
        {"#!AMR without line feed", bytes_of("#!AMR"), std::nullopt, std::nullopt},
        {"empty", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff_media_extension(4, c.bytes), c.voice) << c.name;
        // Types 5 and 1 must agree: what matters to the sniffing is whether the type is voice, and
        // audio containers are refused for the rest.
        EXPECT_EQ(sniff_media_extension(5, c.bytes), c.other) << c.name;
        EXPECT_EQ(sniff_media_extension(1, c.bytes), c.other) << c.name;
    }
}

TEST(MediaPage, MimeTable) {
    // `.webm` is the one extension with a MIME type on both sides. `.m4a` and `.mp4` are accepted
    // on one side each, matching the extension that sniffing gives the same "ftyp" bytes.
    const std::tuple<std::string_view, std::optional<std::string_view>,
                     std::optional<std::string_view>>
        cases[] = {
            {".ogg", "audio/ogg", std::nullopt},  {".wav", "audio/wav", std::nullopt},
            {".mp3", "audio/mpeg", std::nullopt}, {".aac", "audio/aac", std::nullopt},
            {".m4a", "audio/mp4", std::nullopt},  {".webm", "audio/webm", "video/webm"},
            {".mp4", std::nullopt, "video/mp4"},  {".mkv", std::nullopt, std::nullopt},
        };
    for (const auto& [extension, voice, other] : cases) {
        EXPECT_EQ(media_mime_type(4, extension), voice) << extension;
        EXPECT_EQ(media_mime_type(5, extension), other) << extension;
        EXPECT_EQ(media_mime_type(0, extension), other) << extension;
    }
}

TEST(MediaPage, PreparedContainers) {
    ByteVector mp3 = bytes_of("ID3\x04");
    struct Case {
        const char* name;
        std::uint16_t type;
        ByteVector bytes;
        std::optional<std::string_view> mime;  // none: the unsupported container text
        // Follows the type as well as the container: the same MP4 bytes are a video for type 5 but
        // not for type 7, although both get video/mp4.
        bool is_video;
    };
    const Case cases[] = {
        {"mp3 as voice", 4, mp3, "audio/mpeg", false},
        {"mp3 as video", 5, mp3, std::nullopt, false},
        {"mp4 as voice", 4, kMp4Start, "audio/mp4", false},
        {"mp4 as video", 5, kMp4Start, "video/mp4", true},
        {"mp4 as a file", 7, kMp4Start, "video/mp4", false},
        {"webm as voice", 4, kWebmStart, "audio/webm", false},
        {"adts", 4, {0xFF, 0xF1, 0, 0}, "audio/aac", false},
        {"FF FB", 4, {0xFF, 0xFB, 0, 0}, "audio/mpeg", false},
        {"FF 00 00 00", 4, {0xFF, 0, 0, 0}, std::nullopt, false},
        {"#!AMR without line feed", 4, bytes_of("#!AMR"), std::nullopt, false},
        {"ogg", 4, bytes_of("OggS"), "audio/ogg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = shared(c.bytes);
        const auto page = prepare_media_page(c.type, input, {});
        if (!c.mime) {
            EXPECT_EQ(page.error(), kUnsupportedContainerText);
            // A refused page holds no value, so the checks below, which look into it, must be
            // skipped.
            continue;
        }
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->content);
        EXPECT_EQ(page->content->mime, *c.mime);
        // The bytes are the caller's buffer, not a copy.
        EXPECT_EQ(page->content->bytes, input);
        // No row here is a WAV or AMR clip, so none has samples to draw a waveform from.
        EXPECT_FALSE(page->waveform);
        EXPECT_EQ(page->is_video, c.is_video);
    }
}

TEST(MediaPage, WavVoiceClipGetsItsWaveform) {
    const auto page =
        prepare_media_page(4, shared(test::mono_wav(std::vector<std::int16_t>(40, 2560))), {});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->content->mime, "audio/wav");
    ASSERT_TRUE(page->waveform);
    // All 40 samples are 2560, so one entry is enough to check the level.
    EXPECT_EQ((*page->waveform)[7], 20);
    // A WAV that carries no 16-bit PCM still plays, without a waveform.
    const auto float_page = prepare_media_page(
        4, shared(test::riff({test::fmt_chunk(3, 1, 32), test::data_chunk({1, 2})})), {});
    // Format tag 3 is IEEE float in a WAV `fmt ` chunk, here with one channel of 32 bits. The
    // missing waveform must not turn into an error for the whole page.
    ASSERT_TRUE(float_page);
    EXPECT_FALSE(float_page->waveform);
}

TEST(AmrWav, DecodesEveryFrameBehindTheWavHeader) {
    // The three modes have frames of different sizes (13, 21 and 32 bytes), yet each frame decodes
    // to 160 samples, so the WAV's size is the same for all.
    for (const Mode mode : {MR475, MR795, MR122}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const auto wav = amr_to_wav(test::amr_clip(50, mode));
        ASSERT_TRUE(wav);
        // A 44-byte header and 50 frames of 160 two-byte samples: 44 + 50 × 320 = 16,044. This is
        // an assert because the header reads below don't check bounds.
        ASSERT_EQ(wav->size(), 44u + 50 * 320);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(wav->data()), 4), "RIFF");
        // The RIFF size leaves out its own 8 bytes, "RIFF" and the size field: 16,044 − 8 =
        // 16,036.
        EXPECT_EQ(u32_at(*wav, 4), wav->size() - 8);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(wav->data() + 8), 8), "WAVEfmt ");
        EXPECT_EQ(u32_at(*wav, 16), 16u);
        EXPECT_EQ(u16_at(*wav, 20), 1);
        EXPECT_EQ(u16_at(*wav, 22), 1);
        EXPECT_EQ(u32_at(*wav, 24), 8000u);
        // Bytes per second follow from the other fields: 8000 samples × 1 channel × 2 bytes. They
        // must be changed together.
        EXPECT_EQ(u32_at(*wav, 28), 16000u);
        EXPECT_EQ(u16_at(*wav, 32), 2);
        EXPECT_EQ(u16_at(*wav, 34), 16);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(wav->data() + 36), 4), "data");
        // The data size counts the samples alone: 16,044 − 44 = 16,000.
        EXPECT_EQ(u32_at(*wav, 40), wav->size() - 44);
        // The tone comes back: the decoded clip is far from silent after the first frames.
        const auto levels = wav_voice_waveform(*wav);
        ASSERT_TRUE(levels);
        EXPECT_GT((*levels)[10], 20);
    }
}

TEST(AmrWav, Refusals) {
    // An AMR frame lasts 20 ms, so 30,000 of them are 600 seconds, the longest clip accepted.
    const auto ten_minutes = test::amr_clip(30'000);
    ByteVector cut = test::amr_clip(3);
    // One byte less leaves the third frame incomplete while the two before it are whole.
    cut.pop_back();
    ByteVector no_data_frames = test::amr_header();
    // The frame type sits in bits 3 to 6 of a frame's first byte: 0x7C is 0111 1100, which gives
    // 15. Such a frame is that one byte alone.
    no_data_frames.insert(no_data_frames.end(), {0x7C, 0x7C});  // two NO_DATA frames
    ByteVector sid = test::amr_header();
    // 0x44 is 0100 0100, frame type 8: the first byte and five more.
    sid.insert(sid.end(), {0x44, 1, 2, 3, 4, 5});  // a SID frame: 6 bytes
    ByteVector cut_sid(sid.begin(), sid.end() - 1);
    ByteVector reserved = test::amr_clip(2);
    reserved.push_back(0x6C);  // frame type 13
    ByteVector other_codec = test::amr_clip(2);
    other_codec.insert(other_codec.end(), {0x4C, 0, 0, 0, 0, 0});  // frame type 9
    ByteVector too_long_then_cut = ten_minutes;
    // 0x3C is frame type 7, a 12.2 kbit/s frame that should have 31 more bytes. The expected error
    // is the length one, so the frame count has to be checked before the frame's own size.
    too_long_then_cut.push_back(0x3C);  // a cut frame, but the 30,001st
    struct Case {
        const char* name;
        ByteVector bytes;
        std::optional<std::string_view> error;
        std::size_t frames;
    };
    // The `frames` of a refused clip is unused. Frames without speech still take up their 20 ms of
    // output, so two NO_DATA frames give 44 + 2 × 320 = 684 bytes. The "#!AMR-WB" row shares its
    // first five bytes with the right header, which shows that the line feed counts too.
    const Case cases[] = {
        {"30,000 frames", ten_minutes, std::nullopt, 30'000},
        {"30,001 frames", test::amr_clip(30'001), kAmrTooLongText, 0},
        {"30,001st item cut", too_long_then_cut, kAmrTooLongText, 0},
        {"cut frame", cut, kAmrBadFrameText, 0},
        {"cut SID frame", cut_sid, kAmrBadFrameText, 0},
        {"reserved frame type", reserved, kAmrBadFrameText, 0},
        {"other codec's frame type", other_codec, kAmrBadFrameText, 0},
        {"header only", test::amr_header(), kAmrEmptyText, 0},
        {"NO_DATA frames", no_data_frames, std::nullopt, 2},
        {"SID frame", sid, std::nullopt, 1},
        {"no header", bytes_of("#!AMR-WB\n"), kAmrUnreadableText, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wav = amr_to_wav(c.bytes);
        if (c.error) {
            EXPECT_EQ(wav.error(), *c.error);
        } else {
            ASSERT_TRUE(wav);
            EXPECT_EQ(wav->size(), 44 + 320 * c.frames);
        }
    }
}

TEST(AmrWav, VoicePageOfAnAmrClipServesTheWav) {
    const auto clip = shared(test::amr_clip(100));
    const auto page = prepare_media_page(4, clip, {});
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->content);
    EXPECT_EQ(page->content->mime, "audio/wav");
    EXPECT_EQ(page->content->bytes->size(), 44u + 100 * 320);
    // The page must serve exactly what a direct conversion gives, so the WAV is compared whole and
    // not just by size.
    EXPECT_EQ(*page->content->bytes, *amr_to_wav(*clip));
    EXPECT_TRUE(page->waveform);
    EXPECT_FALSE(page->is_video);
    // The converter's own error text reaches the caller unchanged.
    EXPECT_EQ(prepare_media_page(4, shared(test::amr_header()), {}).error(), kAmrEmptyText);
    // The AMR path is for voice clips only; as a video the same bytes are no container.
    EXPECT_EQ(prepare_media_page(5, clip, {}).error(), kUnsupportedContainerText);
}

// A Lottie object of exactly `size` bytes: the members given, padded with spaces.
ByteVector lottie_of(std::string_view members, std::size_t size = 0) {
    std::string text = "{" + std::string{members} + "}";
    // Spaces after the closing brace are plain JSON whitespace, so padding changes the size and
    // nothing else. With the default size of 0 the text stays as it is.
    if (size > text.size()) {
        text.append(size - text.size(), ' ');
    }
    return bytes_of(text);
}

TEST(Lottie, Checks) {
    const std::string layers = R"("layers":[{"ty":4}])";
    // The brackets balance, so this is well-formed JSON; it is refused as unreadable for its
    // nesting of 200 levels.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    std::string many_layers = R"("w":1,"h":1,"layers":[)";
    // 129 layers are one more than allowed. The last case cuts the final four characters, ",{}]",
    // and closes the array again, which leaves the 128 that pass.
    for (int i = 0; i < 129; ++i) {
        many_layers += i ? ",{}" : "{}";
    }
    many_layers += "]";
    // Width and height must be written as JSON integers from 1 to 2048, so 512.0, 5e2 and -0 are
    // refused for their form and 2049 for its value. "[1]" is readable JSON with neither size nor
    // layers and gets the size text, so the size is checked before the layers. The padded rows put
    // the byte limit itself on the accepted side.
    const std::pair<ByteVector, std::optional<std::string_view>> cases[] = {
        {lottie_of(R"("w":512,"h":512,)" + layers), std::nullopt},
        {lottie_of(R"("w":1,"h":2048,)" + layers, kMaxLottieBytes), std::nullopt},
        {lottie_of(R"("w":1,"h":2048,)" + layers, kMaxLottieBytes + 1), kLottieTooLargeText},
        {bytes_of(R"({"w":1,)"), kLottieUnreadableText},
        {bytes_of(R"({"w":1,"h":1,"layers":[{}]} x)"), kLottieUnreadableText},
        {bytes_of(R"({"w":1,"h":1,"layers":[)" + deep + "]}"), kLottieUnreadableText},
        {bytes_of("ÿ"), kLottieUnreadableText},
        {lottie_of(R"("w":512.0,"h":512,)" + layers), kLottieSizeText},
        {lottie_of(R"("w":5e2,"h":512,)" + layers), kLottieSizeText},
        {lottie_of(R"("w":0,"h":512,)" + layers), kLottieSizeText},
        {lottie_of(R"("w":4096,"h":512,)" + layers), kLottieSizeText},
        {lottie_of(R"("w":2049,"h":512,)" + layers), kLottieSizeText},
        {lottie_of(R"("w":-1,"h":512,)" + layers), kLottieSizeText},
        {lottie_of(R"("w":-0,"h":512,)" + layers), kLottieSizeText},
        {lottie_of(R"("w":"512","h":512,)" + layers), kLottieSizeText},
        {lottie_of(R"("w":512,)" + layers), kLottieSizeText},
        {bytes_of("[1]"), kLottieSizeText},
        {lottie_of(R"("w":512,"h":512,"layers":[])"), kLottieLayersText},
        {lottie_of(R"("w":512,"h":512,"layers":{})"), kLottieLayersText},
        {lottie_of(R"("w":512,"h":512)"), kLottieLayersText},
        {lottie_of(many_layers), kLottieLayersText},
        {lottie_of(many_layers.substr(0, many_layers.size() - 4) + "]"), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The rows have no names, so the index tells which one failed.
        SCOPED_TRACE(i);
        const auto& [bytes, error] = cases[i];
        const auto page = prepare_media_page(12, shared(bytes), {});
        if (error) {
            EXPECT_EQ(page.error(), *error);
        } else {
            ASSERT_TRUE(page);
            EXPECT_FALSE(page->content);
            EXPECT_FALSE(page->waveform);
            EXPECT_FALSE(page->is_video);
        }
    }
}

TEST(Lottie, CompactAndEscaped) {
    const auto json = checked_lottie_json(bytes_of(
        " {\"w\": 64, \"h\": 32,\n \"nm\": \"</script><b>\", \"layers\": [ {\"ty\": 4} ]} "));
    ASSERT_TRUE(json);
    EXPECT_EQ(*json,
              R"({"w":64,"h":32,"nm":"\u003c/script\u003e\u003cb\u003e","layers":[{"ty":4}]})");
}

TEST(MediaPage, StartPositionText) {
    // The nanoseconds are a nine-digit fraction without its trailing zeros: 100 is 000000100 and
    // becomes ".0000001", 500,000,000 becomes ".5", and 0 leaves out the point as well.
    const std::tuple<std::uint64_t, std::uint32_t, std::string_view> cases[] = {
        {3, 0, "3"},           {12, 500'000'000, "12.5"},       {1, 500'000'000, "1.5"},
        {0, 100, "0.0000001"}, {0, 1, "0.000000001"},           {100, 250'000'000, "100.25"},
        {0, 0, "0"},           {7200, 333'000'000, "7200.333"},
    };
    for (const auto& [seconds, nanoseconds, text] : cases) {
        EXPECT_EQ(start_position_text(seconds, nanoseconds), text) << text;
    }
}

TEST(MediaPage, PagesMatchTheirFixtures) {
    // The fixtures hold whole pages, so any change to a page's markup, script or style needs the
    // fixture changed with it.
    const auto wav = shared(test::mono_wav(std::vector<std::int16_t>(40)));
    const auto audio = prepare_media_page(4, wav, {5, 0});
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->page, fixture("audio_page.html"));

    const auto video = prepare_media_page(5, shared(kMp4Start), {});
    ASSERT_TRUE(video);
    EXPECT_EQ(video->page, fixture("video_page.html"));

    const auto resumed = prepare_media_page(5, shared(kMp4Start), {1, 500'000'000});
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->page, fixture("video_page_start.html"));

    // Any other type plays from the start whatever the position.
    const auto file = prepare_media_page(9, shared(kWebmStart), {1, 500'000'000});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->page, fixture("video_page.html"));

    // Type 13 gets the animation page just as type 12 does elsewhere, and the "<b>" in the name
    // puts the escaping into the compared text.
    const auto animation =
        prepare_media_page(13, shared(bytes_of(R"({"w":64,"h":64,"nm":"<b>","layers":[{}]})")), {});
    ASSERT_TRUE(animation);
    auto expected = fixture("animation_page.html");
    // The fixture has this marker where the page has the whole player script, which is filled in
    // before comparing.
    const std::string_view marker = "@LOTTIE_PLAYER@";
    const auto at = expected.find(marker);
    // An assert, since `replace` throws when given npos as its position.
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, marker.size(), lottie_player_script());
    EXPECT_EQ(animation->page, expected);
}

TEST(Lottie, PlayerIsTheCheckedScript) {
    const auto script = lottie_player_script();
    // The length is pinned, so replacing the script means updating `kLottiePlayerBytes` too.
    EXPECT_EQ(script.size(), kLottiePlayerBytes);
    EXPECT_TRUE(script.find("5.13.0") != std::string_view::npos);
    // It sits inside a script element, which nothing in it may close.
    EXPECT_EQ(script.find("</script"), std::string_view::npos);
}

}  // namespace
}  // namespace mirvok::window
