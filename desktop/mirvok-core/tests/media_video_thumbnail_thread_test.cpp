// The live thumbnail on a thread of its own, as the window runs it, over a small MP4 made here:
// frames reach the receiving thread, and the run ends and lets go of its copy once the receiver
// goes. The clock is replaced, so nothing waits in real time.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "media_test_video.hpp"
#include "mirvok-core/media/video_thumbnail.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::core::media {
namespace {

using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// Moves on by each sleep at once, from any thread.
class JumpingClock final : public PreviewClock {
  public:
    Clock::time_point now() override { return Clock::time_point() + nanoseconds(elapsed_.load()); }
    void sleep_for(nanoseconds span) override { elapsed_ += span.count(); }

  private:
    std::atomic<std::int64_t> elapsed_{0};
};

TEST(VideoThumbnailThread, FramesCrossToTheReceiverAndTheRunEndsWhenItGoes) {
    mirvok::testing::TempDir scratch;
    mirvok::testing::TempDir copies;
    const auto mp4 = media_test::make_test_mp4(scratch.path(), 640, 360, 30, 30);
    auto [sender, receiver] = bounded<VideoPreviewFrame>(1);
    JumpingClock clock;
    std::atomic<int> sent{0};
    std::atomic<bool> done{false};
    ThumbnailOptions options;
    options.clock = &clock;
    options.directory = copies.path();
    options.frame_sent = [&sent] { ++sent; };
    std::jthread run([&, sender = std::move(sender),
                      bytes = std::make_shared<const std::vector<std::uint8_t>>(mp4)]() mutable {
        extract_video_thumbnail(bytes, nanoseconds(0), std::move(sender), options);
        done = true;
    });
    auto frame = receiver.receive_until(Clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(480, 270));
    EXPECT_EQ(frame->position, nanoseconds(0));
    receiver = PreviewFrameReceiver();
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return done.load(); }, std::chrono::seconds(30)));
    run.join();
    EXPECT_GE(sent.load(), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copies.path()),
                            std::filesystem::directory_iterator()),
              0);
}

}  // namespace
}  // namespace mirvok::core::media
