// `capture_monitor`: the program's `CaptureMonitor`. On the UI thread, before it returns, it
// grabs the whole monitor under the main window (which stays shown) and notes the overlay's
// options: full screen on that monitor, returning to the main window's bounds, frameless, a
// modal dialog. After the current update its deferred step runs once: when the window has let
// go of the capture it does nothing; without a picture it sends "无法读取当前屏幕"; else it opens
// the overlay and keeps its window in the capture, or sends "无法打开截图选区" when the window
// is refused. Every send is a try-send; the channel (capacity 1) closes with its last sender.
//
// The grab is behind `MonitorSource`. The screen's own asks for the geometry and the device
// pixel ratio of the main window's screen and only on xcb (Wayland and offscreen give no
// picture); `grab_monitor` refuses a device size unless both sides are positive and their
// product is at most `kMaxCapturePixels`, before grabbing, and keeps what it got as a shared
// `Format_RGB32` image at scale 1.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "mirvok-window/screenshot/screenshot_capture.hpp"
#include "mirvok-window/secondary_windows.hpp"

namespace mirvok::window {

inline constexpr std::int64_t kMaxCapturePixels = 40'000'000;
inline constexpr const char* kScreenUnreadable = "无法读取当前屏幕";
inline constexpr const char* kSelectionWindowRefused = "无法打开截图选区";

// The monitor under a window, in logical pixels and the factor to device pixels.
struct MonitorFacts {
    QRect geometry;
    double device_pixel_ratio = 1.0;
};

struct MonitorSource {
    // None where no capture can be made.
    std::function<std::optional<MonitorFacts>(QWidget& main_window)> locate;
    // The whole monitor in device pixels; null when the grab fails.
    std::function<QImage(QWidget& main_window)> grab;
};

// `QScreen::grabWindow(0)` of the main window's screen, on xcb only.
MonitorSource screen_monitor_source();

// The monitor's size in device pixels, when a capture of it is allowed.
std::optional<QSize> capture_device_size(const MonitorFacts& monitor);

// The capture, null when there is none.
QImage grab_monitor(const MonitorSource& source, QWidget& main_window);

CaptureMonitor make_capture_monitor(MonitorSource source, WindowCreation creation);

StartedScreenshot capture_monitor(QWidget& main_window);

}  // namespace mirvok::window
