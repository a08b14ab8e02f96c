// One region screenshot in flight, and the seam that starts one.
//
// The window that started a capture keeps the only strong reference to its `ScreenshotCapture`
// (`active_screenshot`); the result task and the selection window hold weak ones, so a capture the
// window has let go of can no longer deliver. A `CaptureMonitor` grabs the monitor under the main
// window on the UI thread, opens the selection window after the current update and returns the new
// capture with the receiving end of its one-shot result channel (capacity 1, closed with its last
// sender: closed without a value is no result). UI thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/image_decoding.hpp"

namespace mirvok::window {

struct ScreenshotCapture {
    // The selection window once it is open; null before and after.
    QPointer<QWidget> selection_window;
};

namespace screenshot_results {
// The selected region as a PNG of at most 25 MiB.
struct Captured {
    EncodedImageRef png;
};
// Why no picture came, in the user's words.
struct Failed {
    std::string text;
};
// The user closed the selection without choosing a region.
struct Cancelled {};
}  // namespace screenshot_results

using ScreenshotResult = std::variant<screenshot_results::Captured, screenshot_results::Failed,
                                      screenshot_results::Cancelled>;

struct StartedScreenshot {
    std::shared_ptr<ScreenshotCapture> capture;
    core::Receiver<ScreenshotResult> result;
};

// Installed by the program; while none is, the composer's screenshot entry stays disabled.
using CaptureMonitor = std::function<StartedScreenshot(QWidget& main_window)>;

}  // namespace mirvok::window
