// The crop tasks on Qt's pool against the UI thread: two rounds of crops of one shared capture (the
// second on threads the first left idle) run while the overlay keeps painting it, each delivering
// its own region; a task whose receiver is gone, or whose channel is already full, drops its
// result and lets go of its sender and its share of the capture.
#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>

#include <vector>

#include "../screenshot_fixture.hpp"
#include "mirvok-window/screenshot/crop_encode.hpp"
#include "mirvok-window/screenshot/selection_overlay.hpp"

namespace mirvok::window::test {
namespace {

TEST(ScreenshotTasks, CropsOfOneCaptureRunWhileTheOverlayPaintsIt) {
    const QImage capture = pattern_capture(640, 480);
    auto [view_sender, view_receiver] = core::make_channel<ScreenshotResult>(1);
    Selection view(capture, view_sender, nullptr);
    view.resize(320, 240);
    struct Crop {
        QRect device;
        core::Receiver<ScreenshotResult> receiver;
    };
    // The second round runs on the pool's threads that the first one left idle.
    for (int round = 0; round < 2; ++round) {
        std::vector<Crop> crops;
        for (int i = 0; i < 6; ++i) {
            auto [sender, receiver] = core::make_channel<ScreenshotResult>(1);
            start_crop_task(capture, std::move(sender), QRectF(10 * i, 5 * i, 100 + 10 * i, 60),
                            QSizeF(320, 240));
            crops.push_back(Crop{QRect(20 * i, 10 * i, 200 + 20 * i, 120), std::move(receiver)});
        }
        for (Crop& crop : crops) {
            // The UI thread reads the same pixels meanwhile.
            (void)view.grab();
            const ChannelOutcome outcome = read_outcome(crop.receiver);
            ASSERT_TRUE(outcome.value) << round;
            const auto* captured = std::get_if<screenshot_results::Captured>(&*outcome.value);
            ASSERT_NE(captured, nullptr) << round;
            EXPECT_EQ(QImage::fromData(captured->png->bytes(), "PNG")
                          .convertToFormat(QImage::Format_RGB888),
                      expected_region(capture, crop.device))
                << round;
            EXPECT_TRUE(read_outcome(crop.receiver).ended) << round;
        }
    }
}

TEST(ScreenshotTasks, ResultsNobodyCanTakeAreDroppedAndTheirSharesLetGo) {
    const QImage capture = pattern_capture(200, 200);
    // The receiver is gone before the task sends.
    auto [orphan_sender, orphan_receiver] = core::make_channel<ScreenshotResult>(1);
    const core::Sender<ScreenshotResult> orphan_watch = orphan_sender;
    orphan_receiver = core::Receiver<ScreenshotResult>();
    start_crop_task(capture, std::move(orphan_sender), QRectF(0, 0, 50, 50), QSizeF(200, 200));
    // The channel already holds a result: the task's is dropped, the first one stays.
    auto [sender, receiver] = core::make_channel<ScreenshotResult>(1);
    ASSERT_TRUE(sender.try_send(screenshot_results::Failed{"first"}));
    start_crop_task(capture, std::move(sender), QRectF(0, 0, 50, 50), QSizeF(200, 200));

    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
    EXPECT_EQ(orphan_watch.sender_count(), 1u);
    EXPECT_TRUE(capture.isDetached());
    const ChannelOutcome outcome = read_outcome(receiver);
    EXPECT_EQ(failure_text(outcome), "first");
    EXPECT_TRUE(read_outcome(receiver).ended);
}

}  // namespace
}  // namespace mirvok::window::test
