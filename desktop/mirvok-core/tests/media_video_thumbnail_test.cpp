// The live thumbnail on MP4s that FFmpeg encodes here, run on the test's own thread with a clock
// that moves only when the run sleeps and takes each sent frame at the run's next sleep: frame
// sizes and opacity, the 66 ms gap, starts past the duration and inside the video, the loop after
// the last frame, a receiver that goes or lags, bytes that do not open, and the copy gone on every
// path.
#include "mirvok-core/media/video_thumbnail.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "media_test_video.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_video.hpp"

namespace mirvok::core::media {
namespace {

using mirvok::testing::TempDir;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

std::size_t copies_left(const std::filesystem::path& directory) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                  std::filesystem::directory_iterator()));
}

struct Taken {
    VideoPreviewFrame frame;
    nanoseconds sent_at;  // on the clock, from its start
};

// A clock that holds the receiver: each sleep from `takes_from` on first takes the frame sent
// since the last one (sent at the reading now), then moves the time on by the sleep.
// `close_when` decides after each frame whether the receiver goes.
class DrainingClock final : public PreviewClock {
  public:
    explicit DrainingClock(PreviewFrameReceiver receiver) : receiver_(std::move(receiver)) {}

    Clock::time_point now() override { return start_ + elapsed_; }
    void sleep_for(nanoseconds span) override {
        sleeps.push_back(span);
        if (closed_) {
            ++sleeps_after_close;
        }
        take();
        elapsed_ += span;
    }
    // What is still queued once the run is over, and whether the channel ended.
    bool finish() {
        take();
        return receiver_.try_receive().error() == ReceiveError::Ended;
    }

    std::function<bool(const std::vector<Taken>&)> close_when;
    nanoseconds takes_from{0};
    std::vector<Taken> taken;
    std::vector<nanoseconds> sleeps;
    int sleeps_after_close = 0;

  private:
    void take() {
        if (closed_ || elapsed_ < takes_from) {
            return;
        }
        if (auto frame = receiver_.try_receive()) {
            taken.push_back({std::move(*frame), elapsed_});
            if (close_when && close_when(taken)) {
                receiver_ = PreviewFrameReceiver();
                closed_ = true;
            }
        }
    }

    PreviewFrameReceiver receiver_;
    bool closed_ = false;
    const Clock::time_point start_ = Clock::now();
    nanoseconds elapsed_{0};
};

struct ThumbnailResult {
    std::unique_ptr<DrainingClock> clock;
    bool ended = false;  // the receiver saw the channel end
};

// Runs the thumbnail to its end on this thread; without `close_when` the receiver goes after the
// first frame of a second pass. The receiver takes nothing before `takes_from`.
ThumbnailResult run_thumbnail(const std::vector<std::uint8_t>& mp4,
                              const std::filesystem::path& copies, nanoseconds start,
                              std::function<bool(const std::vector<Taken>&)> close_when = nullptr,
                              nanoseconds takes_from = nanoseconds(0)) {
    auto [sender, receiver] = bounded<VideoPreviewFrame>(1);
    ThumbnailResult run{std::make_unique<DrainingClock>(std::move(receiver))};
    run.clock->takes_from = takes_from;
    run.clock->close_when = close_when ? std::move(close_when) : [](const std::vector<Taken>& t) {
        return t.size() >= 2 && t.back().frame.position < t[t.size() - 2].frame.position;
    };
    ThumbnailOptions options;
    options.clock = run.clock.get();
    options.directory = copies;
    extract_video_thumbnail(std::make_shared<const std::vector<std::uint8_t>>(mp4), start,
                            std::move(sender), options);
    run.ended = run.clock->finish();
    return run;
}

bool opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[4 * x + 3] != 255) {
                return false;
            }
        }
    }
    return true;
}

TEST(VideoThumbnail, FramesAreFittedToTheLongerSideAndOpaque) {
    struct Case {
        int width, height;
        QSize shown;
    };
    const std::vector<Case> cases = {
        {1920, 1080, QSize(480, 270)},
        {1080, 1920, QSize(270, 480)},
        {400, 300, QSize(400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(preview_frame_size(c.width, c.height), c.shown);
        TempDir scratch;
        TempDir copies;
        const auto mp4 = media_test::make_test_mp4(scratch.path(), c.width, c.height, 3, 10);
        const ThumbnailResult run =
            run_thumbnail(mp4, copies.path(), nanoseconds(0),
                          [](const std::vector<Taken>& t) { return !t.empty(); });
        ASSERT_EQ(run.clock->taken.size(), 1u);
        const QImage& image = run.clock->taken.front().frame.image;
        EXPECT_EQ(image.size(), c.shown);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_TRUE(opaque(image));
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(copies_left(copies.path()), 0u);
    }
}

TEST(VideoThumbnail, SixtyFramesASecondAreSentAtLeast66MsApartInShortSleeps) {
    TempDir scratch;
    TempDir copies;
    const auto mp4 = media_test::make_test_mp4(scratch.path(), 64, 48, 60, 60);
    const ThumbnailResult run = run_thumbnail(mp4, copies.path(), nanoseconds(0));
    const std::vector<Taken>& taken = run.clock->taken;
    ASSERT_GE(taken.size(), 3u);
    // One second at 60 a second: every fourth frame (66.7 ms) of the first pass is sent.
    std::size_t first_pass = 1;
    while (first_pass < taken.size() &&
           taken[first_pass].frame.position > taken[first_pass - 1].frame.position) {
        ++first_pass;
    }
    EXPECT_EQ(first_pass, 15u);
    for (std::size_t i = 1; i < first_pass; ++i) {
        const nanoseconds gap = taken[i].frame.position - taken[i - 1].frame.position;
        EXPECT_GE(gap, milliseconds(66)) << i;
        EXPECT_LT(gap, milliseconds(84)) << i;  // no frame more skipped than the gap needs
        // Paced to the video's own time from the pass's first frame.
        EXPECT_EQ(taken[i].sent_at - taken[0].sent_at, taken[i].frame.position) << i;
        ASSERT_TRUE(taken[i].frame.duration);
        EXPECT_EQ(*taken[i].frame.duration, milliseconds(1000));
    }
    ASSERT_FALSE(run.clock->sleeps.empty());
    for (const nanoseconds sleep : run.clock->sleeps) {
        EXPECT_GT(sleep, nanoseconds(0));
        EXPECT_LE(sleep, milliseconds(25));
    }
}

TEST(VideoThumbnail, StartsAndPassesBeginWhereTheRulesSay) {
    struct Case {
        std::string name;
        nanoseconds start;
        nanoseconds first_position;
    };
    // Ten frames at 10 a second: one second, frames at 0, 100, ..., 900 ms.
    const std::vector<Case> cases = {
        {"from the beginning", nanoseconds(0), milliseconds(0)},
        {"inside: earlier frames skipped", milliseconds(450), milliseconds(500)},
        {"on a frame", milliseconds(300), milliseconds(300)},
        {"at the duration", milliseconds(1000), milliseconds(0)},
        {"past the duration", milliseconds(10'000), milliseconds(0)},
    };
    TempDir scratch;
    const auto mp4 = media_test::make_test_mp4(scratch.path(), 64, 48, 10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir copies;
        const ThumbnailResult run = run_thumbnail(mp4, copies.path(), c.start);
        const std::vector<Taken>& taken = run.clock->taken;
        ASSERT_GE(taken.size(), 2u);
        EXPECT_EQ(taken.front().frame.position, c.first_position);
        const Taken& last = taken[taken.size() - 2];
        const Taken& again = taken.back();
        EXPECT_EQ(last.frame.position, milliseconds(900));
        // The second pass starts at 0, 100 ms after the last frame's time.
        EXPECT_EQ(again.frame.position, nanoseconds(0));
        EXPECT_EQ(again.sent_at - taken.front().sent_at,
                  last.frame.position - taken.front().frame.position + milliseconds(100));
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(copies_left(copies.path()), 0u);
    }
}

TEST(VideoThumbnail, H264FramesComeInDisplayOrderAndLoop) {
    TempDir scratch;
    const std::filesystem::path made = scratch.path() / "h264.mp4";
    if (!mirvok::testing::write_h264_mp4(made, 320, 240, 20, 10)) {
        GTEST_SKIP() << "no H.264 encoder";
    }
    std::ifstream in(made, std::ios::binary);
    const std::vector<std::uint8_t> mp4{std::istreambuf_iterator<char>(in), {}};
    TempDir copies;
    const ThumbnailResult run = run_thumbnail(mp4, copies.path(), nanoseconds(0));
    const std::vector<Taken>& taken = run.clock->taken;
    // Two seconds at 10 a second, reordered from decode order: every frame, 100 ms apart,
    // then the second pass's first.
    std::string positions;
    for (const Taken& t : taken) {
        positions += std::to_string(t.frame.position.count() / 1'000'000) + "@" +
                     std::to_string(t.sent_at.count() / 1'000'000) + " ";
    }
    ASSERT_EQ(taken.size(), 21u) << positions;
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(taken[i].frame.position, milliseconds(100) * static_cast<int>(i)) << i;
        EXPECT_EQ(taken[i].frame.image.size(), QSize(320, 240)) << i;
    }
    EXPECT_EQ(taken[20].frame.position, nanoseconds(0));
    EXPECT_EQ(taken[20].sent_at - taken[0].sent_at, milliseconds(2000));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(copies_left(copies.path()), 0u);
}

TEST(VideoThumbnail, AGoneReceiverEndsTheRunAtItsNextCheck) {
    TempDir scratch;
    TempDir copies;
    const auto mp4 = media_test::make_test_mp4(scratch.path(), 64, 48, 30, 30);
    const ThumbnailResult run =
        run_thumbnail(mp4, copies.path(), nanoseconds(0),
                      [](const std::vector<Taken>& t) { return t.size() == 3; });
    EXPECT_EQ(run.clock->taken.size(), 3u);
    EXPECT_EQ(run.clock->sleeps_after_close, 0);
    EXPECT_EQ(copies_left(copies.path()), 0u);
}

TEST(VideoThumbnail, AFullChannelSkipsTheFrameAndTheRunGoesOnAtItsPace) {
    TempDir scratch;
    TempDir copies;
    const auto mp4 = media_test::make_test_mp4(scratch.path(), 64, 48, 30, 30);
    // A busy receiver: it takes nothing for the first half second, then goes after two frames.
    const ThumbnailResult run = run_thumbnail(
        mp4, copies.path(), nanoseconds(0),
        [](const std::vector<Taken>& t) { return t.size() == 2; }, milliseconds(500));
    // The first frame waited in the channel; the ones that found it full were dropped, not
    // queued: the next one taken is the frame of its time.
    const std::vector<Taken>& taken = run.clock->taken;
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].frame.position, nanoseconds(0));
    EXPECT_GE(taken[1].frame.position, milliseconds(500));
    EXPECT_LT(taken[1].frame.position, milliseconds(700));
    EXPECT_EQ(copies_left(copies.path()), 0u);
}

TEST(VideoThumbnail, BytesThatDoNotOpenCloseTheChannelAndLeaveNoCopy) {
    TempDir scratch;
    const auto mp4 = media_test::make_test_mp4(scratch.path(), 64, 48, 10, 10);
    std::vector<std::uint8_t> truncated(mp4.begin(), mp4.begin() + mp4.size() / 2);
    std::vector<std::uint8_t> garbage(4096, 0x5A);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"truncated", truncated},
        {"not an MP4", garbage},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TempDir copies;
        const ThumbnailResult run = run_thumbnail(bytes, copies.path(), nanoseconds(0));
        EXPECT_TRUE(run.clock->taken.empty());
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(copies_left(copies.path()), 0u);
    }
    // A folder the copy cannot be written in: nothing starts and nothing is left.
    auto [sender, receiver] = bounded<VideoPreviewFrame>(1);
    ThumbnailOptions options;
    options.directory = scratch.path() / "missing";
    extract_video_thumbnail(std::make_shared<const std::vector<std::uint8_t>>(mp4), nanoseconds(0),
                            std::move(sender), options);
    EXPECT_EQ(receiver.try_receive().error(), ReceiveError::Ended);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "missing"));
}

}  // namespace
}  // namespace mirvok::core::media
