// The first frame of an MP4 made by FFmpeg's own encoder: its size on the longer side, the
// duration label, and no file made for it on any path, not even for a moment.
#include "mirvok-core/media/video_frame.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QImage>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media_test_video.hpp"
#include "mirvok/data_directory.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core::media {
namespace {

using mirvok::testing::ScopedEnv;
using mirvok::testing::TempDir;

// Points the program's temporary directory at a fresh folder and notes every name made in it,
// also one removed again before it is looked at.
class TemporaryDirectoryWatch {
  public:
    TemporaryDirectoryWatch() : tmpdir_("TMPDIR", folder_.path().string()) {
        const auto directory = temp_directory();
        EXPECT_TRUE(directory && *directory == folder_.path());
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, folder_.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    TemporaryDirectoryWatch(const TemporaryDirectoryWatch&) = delete;
    TemporaryDirectoryWatch& operator=(const TemporaryDirectoryWatch&) = delete;
    ~TemporaryDirectoryWatch() { ::close(fd_); }

    // The names made since the last call. The events of a call are queued before it returns.
    std::vector<std::string> made() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names.emplace_back(event->len > 0 ? event->name : "");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

  private:
    TempDir folder_;
    ScopedEnv tmpdir_;
    int fd_ = -1;
};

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
    TemporaryDirectoryWatch temporary;
    for (const Case& c : cases) {
        TempDir scratch;
        // 75 frames at 25 a second.
        const auto mp4 = media_test::make_test_mp4(scratch.path(), c.width, c.height, 75, 25);
        temporary.made();
        const auto frame = extract_video_first_frame(mp4);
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
        EXPECT_EQ(temporary.made(), std::vector<std::string>{}) << c.width << "x" << c.height;
    }
}

TEST(VideoFirstFrame, RefusedAndUndecodableBytesGiveNoneAndMakeNoFile) {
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
    TemporaryDirectoryWatch temporary;
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(extract_video_first_frame(bytes)) << name;
        EXPECT_EQ(temporary.made(), std::vector<std::string>{}) << name;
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
