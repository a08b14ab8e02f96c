// The screenshot's result crossing threads: the window waits for it off the UI thread and stages
// it on the UI thread; a capture let go of while its result is on the way changes nothing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QThreadPool>

#include <memory>
#include <thread>

#include "../window_fixture.hpp"
#include "mirvok-core/channel.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window::test {
namespace {

namespace results = screenshot_results;

// A PNG made on the calling thread (the test's, handed over with the result).
EncodedImageRef region_png() {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_shared<const EncodedImage>(ImageFormat::Png, bytes);
}

struct ScreenshotWindow {
    WindowFixture f;
    AttachmentsFeature& attachments;
    std::optional<core::Sender<ScreenshotResult>> sender;

    ScreenshotWindow() : attachments((f.open(), f.chat().features().attachments)) {
        f.sign_in({kPeer});
        // The window's construction leaves idle threads in the pool, whose hand-over of the next
        // task tsan cannot see (Qt is not built with it); with the pool emptied, the result's
        // wait starts on a fresh thread, whose start it sees. Not shown, so no painting refills
        // the pool.
        QThreadPool::globalInstance()->waitForDone();
        f.chat().session.open_conversation = kPeer;
        attachments.capture_monitor = [this](QWidget&) {
            auto [tx, rx] = core::make_channel<ScreenshotResult>(1);
            sender = std::move(tx);
            return StartedScreenshot{std::make_shared<ScreenshotCapture>(), std::move(rx)};
        };
    }
    // The capture's end runs on a thread of its own, as a selection window's would not: the
    // window must not care where the result comes from.
    void finish_elsewhere(std::optional<ScreenshotResult> result) {
        std::thread([tx = std::move(*sender), result = std::move(result)]() mutable {
            if (result) {
                (void)tx.send(std::move(*result));
            }
        }).join();
        sender.reset();
    }
};

TEST(ScreenshotResultTask, AResultSentFromAnotherThreadIsStaged) {
    ScreenshotWindow w;
    w.attachments.start_screenshot_capture();
    ASSERT_TRUE(w.sender);
    w.finish_elsewhere(ScreenshotResult(results::Captured{region_png()}));
    ASSERT_TRUE(run_until([&] { return w.attachments.pending_attachments.contains(kPeer); }));
    const PendingAttachment& entry = w.attachments.pending_attachments.at(kPeer);
    EXPECT_TRUE(std::holds_alternative<attachment_sources::Screenshot>(entry.source));
    EXPECT_FALSE(QImage::fromData(entry.preview->bytes()).isNull());
    EXPECT_FALSE(w.attachments.active_screenshot);
}

TEST(ScreenshotResultTask, ACaptureLetGoWhileWaitingDeliversNothing) {
    ScreenshotWindow w;
    w.attachments.start_screenshot_capture();
    w.attachments.close_screenshot_window();
    w.finish_elsewhere(ScreenshotResult(results::Failed{"截图失败"}));
    ASSERT_TRUE(run_until([&] { return !w.attachments.tasks_running(); }));
    EXPECT_EQ(w.f.chat().session.status_text, "");

    // A capture whose end comes without a result is let go of as well.
    // Again on a fresh thread of the pool.
    QThreadPool::globalInstance()->waitForDone();
    w.attachments.start_screenshot_capture();
    ASSERT_TRUE(w.attachments.active_screenshot);
    w.finish_elsewhere(std::nullopt);
    ASSERT_TRUE(run_until([&] { return !w.attachments.active_screenshot; }));
    QThreadPool::globalInstance()->waitForDone();
}

}  // namespace
}  // namespace mirvok::window::test
