// The first frame of an MP4 made by FFmpeg's own encoder: its size on the longer side, the
// duration label, and the private copy gone on every path.
#include "mirvok-core/media/video_frame.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media_test_video.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core::media {
namespace {

using mirvok::testing::TempDir;

bool empty_directory(const std::filesystem::path& directory) {
    return std::filesystem::directory_iterator(directory) == std::filesystem::directory_iterator();
}

QImage decoded(const std::vector<std::uint8_t>& bytes) {
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG");
    return image;
}

TEST(VideoFirstFrame, ThreeSecondMp4GivesA320PixelFrameAndItsLabel) {
    struct Case {
        int width, height;
        int frame_width, frame_height;
    };
    const std::vector<Case> cases = {
        {64, 48, 320, 240},   // landscape: 320 wide
        {48, 64, 240, 320},   // portrait: 320 high
        {32, 32, 320, 320},   // square, enlarged
        {640, 360, 320, 180}  // reduced
    };
    for (const Case& c : cases) {
        TempDir scratch;
        TempDir copies;
        // 75 frames at 25 a second.
        const auto mp4 = media_test::make_test_mp4(scratch.path(), c.width, c.height, 75, 25);
        const auto frame = extract_video_first_frame_in(copies.path(), mp4);
        ASSERT_TRUE(frame) << c.width << "x" << c.height;
        EXPECT_EQ(frame->duration, "0:03");
        const QImage image = decoded(frame->image);
        EXPECT_EQ(image.width(), c.frame_width) << c.width << "x" << c.height;
        EXPECT_EQ(image.height(), c.frame_height) << c.width << "x" << c.height;
        // Frame 0 is Y 16, U 56, V 96: dark green in BT.601's studio range (frame 10 has red
        // 32); read as full range, or with its chroma planes swapped, it is greener.
        for (const QPoint at : {QPoint(0, 0), QPoint(image.width() / 2, image.height() / 2),
                                QPoint(image.width() - 1, image.height() - 1)}) {
            const QRgb pixel = image.pixel(at);
            EXPECT_NEAR(qRed(pixel), 0, 6) << c.width << "x" << c.height;
            EXPECT_NEAR(qGreen(pixel), 54, 6) << c.width << "x" << c.height;
            EXPECT_NEAR(qBlue(pixel), 0, 6) << c.width << "x" << c.height;
        }
        EXPECT_TRUE(empty_directory(copies.path()));
    }
}

TEST(VideoFirstFrame, RefusedAndUndecodableBytesGiveNoneAndLeaveNoCopy) {
    TempDir scratch;
    auto truncated = media_test::make_test_mp4(scratch.path(), 32, 32, 5, 10);
    truncated.resize(40);
    std::vector<std::uint8_t> garbage(4096, 0xAB);
    std::memcpy(garbage.data() + 4, "ftyp", 4);
    std::vector<std::uint8_t> oversized(kMaxVideoBytes + 1, 0);
    std::memcpy(oversized.data() + 4, "ftyp", 4);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"seven bytes", {0, 0, 0, 7, 'f', 't', 'y'}},
        {"no ftyp (a WebM)", {0x1A, 0x45, 0xDF, 0xA3, 0, 0, 0, 0, 0, 0}},
        {"ftyp and garbage", garbage},
        {"truncated", truncated},
        {"one byte over 25 MiB", oversized},
    };
    for (const auto& [name, bytes] : cases) {
        TempDir copies;
        EXPECT_FALSE(extract_video_first_frame_in(copies.path(), bytes)) << name;
        EXPECT_TRUE(empty_directory(copies.path())) << name;
    }
}

TEST(VideoFirstFrame, CandidatesNeedFtypAndTheSizeBounds) {
    std::vector<std::uint8_t> eight = {0, 0, 0, 8, 'f', 't', 'y', 'p'};
    EXPECT_TRUE(is_mp4_candidate(eight));
    eight[7] = 'x';
    EXPECT_FALSE(is_mp4_candidate(eight));
    std::vector<std::uint8_t> largest(kMaxVideoBytes, 0);
    std::memcpy(largest.data() + 4, "ftyp", 4);
    EXPECT_TRUE(is_mp4_candidate(largest));
    largest.push_back(0);
    EXPECT_FALSE(is_mp4_candidate(largest));
}

TEST(VideoDurationLabel, RoundsPartSecondsUpWithinOneDay) {
    const std::vector<std::pair<std::int64_t, std::optional<std::string>>> cases = {
        {0, std::nullopt},
        {-1, std::nullopt},
        {4'000'000, "0:01"},              // 0.4 s
        {70'000'000, "0:07"},             // 7 s
        {592'000'000, "1:00"},            // 59.2 s
        {36'000'000'000, "60:00"},        // 3,600 s
        {863'990'000'000, "1439:59"},     // 86,399 s
        {863'990'000'001, std::nullopt},  // a part second more: 86,400
        {864'000'000'000, std::nullopt},
    };
    for (const auto& [ticks, label] : cases) {
        EXPECT_EQ(video_duration_label(ticks), label) << ticks;
    }
    EXPECT_EQ(format_video_duration(750), "12:30");
    EXPECT_EQ(format_video_duration(4500), "75:00");
}

}  // namespace
}  // namespace mirvok::core::media
