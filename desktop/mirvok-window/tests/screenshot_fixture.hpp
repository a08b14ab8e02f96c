// Generated captures and waits for the screenshot tests: a pattern whose every pixel tells its
// place (never white), seeded noise that no deflate level can shrink, the device-pixel region of
// a capture as RGB888 for comparison with a decoded PNG, the result channel read as the composer
// would read it, and `CaptureRig`: a shown main window whose monitor source hands out a generated
// capture (counting its grabs) and whose window creation can be counted or refused.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/screenshot/capture.hpp"
#include "mirvok-window/screenshot/screenshot_capture.hpp"
#include "mirvok-window/screenshot/selection_overlay.hpp"
#include "std_compat/expected.hpp"
#include "testing/ui_loop.hpp"

namespace mirvok::window::test {

inline QImage pattern_capture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(x % 251, y % 241, (x * 7 + y * 13) % 239);
        }
    }
    return image;
}

inline QImage noise_capture(int width, int height, std::uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = 0xFF000000u | (random() & 0x00FFFFFFu);
        }
    }
    return image;
}

// The region of `capture` in device pixels, as the PNG should hold it.
inline QImage expected_region(const QImage& capture, QRect region) {
    return capture.copy(region).convertToFormat(QImage::Format_RGB888);
}

// Turns of the UI loop until `done` or the deadline (a sanitised encode is slow).
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    return testing::turn_ui_loop_until(done, deadline);
}

// What the receiver ends with: a value, or none once the channel is closed and empty; the
// loop turns meanwhile, so windows close and tasks deliver.
struct ChannelOutcome {
    std::optional<ScreenshotResult> value;
    bool ended = false;
};

inline ChannelOutcome read_outcome(core::Receiver<ScreenshotResult>& receiver) {
    ChannelOutcome outcome;
    pump_until([&] {
        expected<ScreenshotResult, core::ReceiveError> got = receiver.try_receive();
        if (got) {
            outcome.value = std::move(*got);
            return true;
        }
        outcome.ended = got.error() == core::ReceiveError::Ended;
        return outcome.ended;
    });
    return outcome;
}

inline std::optional<std::string> failure_text(const ChannelOutcome& outcome) {
    if (!outcome.value) {
        return std::nullopt;
    }
    const auto* failed = std::get_if<screenshot_results::Failed>(&*outcome.value);
    return failed ? std::optional<std::string>(failed->text) : std::nullopt;
}

struct CaptureRig {
    QWidget main;
    MonitorFacts facts{QGuiApplication::primaryScreen()->geometry(), 1.0};
    QImage capture;  // what the grab hands out; a pattern of the device size when null
    int grabs = 0;
    int creations = 0;
    bool null_grab = false;
    bool refuse_window = false;

    CaptureRig() {
        main.resize(400, 300);
        main.show();
        main.activateWindow();
        pump_until([&] { return QApplication::activeWindow() == &main; }, std::chrono::seconds(5));
    }

    MonitorSource monitor_source() {
        MonitorSource source;
        source.locate = [this](QWidget&) { return std::optional<MonitorFacts>(facts); };
        source.grab = [this](QWidget&) {
            ++grabs;
            if (null_grab || !capture.isNull()) {
                return null_grab ? QImage() : capture;
            }
            const std::optional<QSize> size = capture_device_size(facts);
            return size ? pattern_capture(size->width(), size->height()) : QImage();
        };
        return source;
    }

    CaptureMonitor monitor() {
        WindowCreation creation =
            [this](const WindowSetup& setup) -> expected<std::unique_ptr<QWidget>, QString> {
            ++creations;
            if (refuse_window) {
                return unexpected(QStringLiteral("refused"));
            }
            return create_secondary_window(setup);
        };
        return make_capture_monitor(monitor_source(), std::move(creation));
    }

    StartedScreenshot start() { return monitor()(main); }

    static Selection* view_of(const StartedScreenshot& started) {
        return started.capture && started.capture->selection_window
                   ? started.capture->selection_window->findChild<Selection*>(
                         QStringLiteral("screenshot-region"))
                   : nullptr;
    }

    // Waits for the capture's overlay; null when none opened.
    static Selection* open_view(const StartedScreenshot& started) {
        pump_until(
            [&] {
                Selection* view = view_of(started);
                return view != nullptr && view->isVisible() &&
                       view->size() == view->window()->size();
            },
            std::chrono::seconds(10));
        return view_of(started);
    }
};

}  // namespace mirvok::window::test
