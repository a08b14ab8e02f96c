#include "mirvok-window/screenshot/capture.hpp"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <memory>
#include <utility>

#include "mirvok-window/screenshot/selection_overlay.hpp"

namespace mirvok::window {

namespace {

QScreen* monitor_screen(QWidget& main_window) {
    QPointer<QScreen> screen = screen_of(&main_window);
    return screen ? screen.data() : QGuiApplication::primaryScreen();
}

WindowSetup overlay_setup(QWidget& main_window) {
    WindowSetup setup;
    setup.display = screen_of(&main_window);
    setup.bounds = WindowBounds{BoundsMode::FullScreen, QRectF(main_window.geometry())};
    setup.kind = WindowKind::ModalDialog;
    return setup;
}

void send_failure(core::Sender<ScreenshotResult>& sender, const char* text) {
    (void)sender.try_send(screenshot_results::Failed{text});
}

}  // namespace

MonitorSource screen_monitor_source() {
    MonitorSource source;
    source.locate = [](QWidget& main_window) -> std::optional<MonitorFacts> {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            return std::nullopt;
        }
        const QScreen* screen = monitor_screen(main_window);
        if (screen == nullptr) {
            return std::nullopt;
        }
        return MonitorFacts{screen->geometry(), screen->devicePixelRatio()};
    };
    source.grab = [](QWidget& main_window) {
        QScreen* screen = monitor_screen(main_window);
        return screen ? screen->grabWindow(0).toImage() : QImage();
    };
    return source;
}

std::optional<QSize> capture_device_size(const MonitorFacts& monitor) {
    const std::int64_t width = std::llround(monitor.geometry.width() * monitor.device_pixel_ratio);
    const std::int64_t height =
        std::llround(monitor.geometry.height() * monitor.device_pixel_ratio);
    if (width <= 0 || height <= 0 || width > kMaxCapturePixels || height > kMaxCapturePixels ||
        width * height > kMaxCapturePixels) {
        return std::nullopt;
    }
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

QImage grab_monitor(const MonitorSource& source, QWidget& main_window) {
    const std::optional<MonitorFacts> monitor = source.locate(main_window);
    if (!monitor || !capture_device_size(*monitor)) {
        return QImage();
    }
    QImage image = source.grab(main_window);
    if (image.isNull()) {
        return QImage();
    }
    // Converted only when the grab came in another layout; the pixmap is gone by now, so
    // neither step below copies a picture that is already the only one.
    if (image.format() != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
    image.setDevicePixelRatio(1.0);
    return image;
}

CaptureMonitor make_capture_monitor(MonitorSource source, WindowCreation creation) {
    return [source = std::move(source),
            creation = std::move(creation)](QWidget& main_window) -> StartedScreenshot {
        auto [sender, receiver] = core::make_channel<ScreenshotResult>(1);
        auto capture = std::make_shared<ScreenshotCapture>();
        WindowSetup setup = overlay_setup(main_window);
        QImage image = grab_monitor(source, main_window);
        QMetaObject::invokeMethod(
            &main_window,
            [setup = std::move(setup), slot = std::weak_ptr<ScreenshotCapture>(capture),
             sender = std::move(sender), image = std::move(image), creation]() mutable {
                const std::shared_ptr<ScreenshotCapture> held = slot.lock();
                if (!held) {
                    return;
                }
                if (image.isNull()) {
                    send_failure(sender, kScreenUnreadable);
                    return;
                }
                expected<OpenedWindow, QString> opened =
                    open_screenshot_window(setup, std::move(image), sender, creation);
                if (!opened) {
                    send_failure(sender, kSelectionWindowRefused);
                    return;
                }
                held->selection_window = opened->window;
            },
            Qt::QueuedConnection);
        return StartedScreenshot{std::move(capture), std::move(receiver)};
    };
}

StartedScreenshot capture_monitor(QWidget& main_window) {
    return make_capture_monitor(screen_monitor_source(), create_secondary_window)(main_window);
}

}  // namespace mirvok::window
