#include "mirvok-window/screenshot/crop_encode.hpp"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "mirvok-core/media/image_encode.hpp"

namespace mirvok::window {

namespace {

// Nearest whole device pixel, halves away from zero; negatives and NaN become 0, and what does
// not fit saturates.
std::size_t device_edge(float logical, float viewport, int extent) {
    const float scaled = std::round(logical / viewport * static_cast<float>(extent));
    if (!(scaled > 0.0f)) {
        return 0;
    }
    constexpr float kBeyond = static_cast<float>(std::numeric_limits<std::size_t>::max());
    const std::size_t edge = scaled >= kBeyond ? std::numeric_limits<std::size_t>::max()
                                               : static_cast<std::size_t>(scaled);
    return std::min(edge, static_cast<std::size_t>(std::max(extent, 0)));
}

}  // namespace

CropBounds crop_bounds(QSize image, QRectF rect, QSizeF viewport) {
    const auto x = static_cast<float>(rect.x());
    const auto y = static_cast<float>(rect.y());
    const auto width = static_cast<float>(rect.width());
    const auto height = static_cast<float>(rect.height());
    const auto vw = static_cast<float>(viewport.width());
    const auto vh = static_cast<float>(viewport.height());
    return CropBounds{device_edge(x, vw, image.width()), device_edge(x + width, vw, image.width()),
                      device_edge(y, vh, image.height()),
                      device_edge(y + height, vh, image.height())};
}

expected<EncodedImageRef, std::string> accept_screenshot_png(QByteArray png) {
    if (static_cast<std::size_t>(png.size()) > kMaxScreenshotBytes) {
        return unexpected(std::string(kScreenshotTooLarge));
    }
    return std::make_shared<const EncodedImage>(ImageFormat::Png, std::move(png));
}

expected<EncodedImageRef, std::string> crop_and_encode_screenshot(const QImage& capture,
                                                                  QRectF rect, QSizeF viewport) {
    const CropBounds b = crop_bounds(capture.size(), rect, viewport);
    if (capture.isNull() || capture.sizeInBytes() == 0 ||
        capture.format() != QImage::Format_RGB32) {
        return unexpected(std::string(kCaptureRegionUnreadable));
    }
    const std::size_t width = b.right > b.left ? b.right - b.left : 0;
    const std::size_t height = b.bottom > b.top ? b.bottom - b.top : 0;
    if (width == 0 || height == 0) {
        return unexpected(std::string(kScreenshotEncodeFailed));
    }
    // Memory holds blue, green, red, alpha per pixel; the PNG wants red, green, blue.
    const auto rgb = std::make_unique_for_overwrite<std::uint8_t[]>(width * height * 3);
    std::uint8_t* out = rgb.get();
    for (std::size_t row = b.top; row < b.bottom; ++row) {
        const std::uint8_t* in = capture.constScanLine(static_cast<int>(row)) + b.left * 4;
        for (std::size_t column = 0; column < width; ++column, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    const QImage view(rgb.get(), static_cast<int>(width), static_cast<int>(height),
                      static_cast<qsizetype>(width * 3), QImage::Format_RGB888);
    expected<QByteArray, std::string> png =
        core::media::encode_image(view, "png", kScreenshotPngQuality);
    if (!png) {
        return unexpected(std::string(kScreenshotEncodeFailed));
    }
    return accept_screenshot_png(std::move(*png));
}

namespace {

// One crop on Qt's background pool. The pool hands a task to its threads under its own locks,
// which the thread sanitizer does not see (Qt is not built with it); the flag published at the
// end of construction and read first in `run` orders the task's fields for it as well.
class CropTask final : public QRunnable {
  public:
    CropTask(QImage capture, core::Sender<ScreenshotResult> sender, QRectF rect, QSizeF viewport)
        : capture_(std::move(capture)),
          sender_(std::move(sender)),
          rect_(rect),
          viewport_(viewport) {
        handed_over_.store(true, std::memory_order_release);
    }

    void run() override {
        (void)handed_over_.load(std::memory_order_acquire);
        expected<EncodedImageRef, std::string> made =
            crop_and_encode_screenshot(capture_, rect_, viewport_);
        ScreenshotResult result = made ? ScreenshotResult(screenshot_results::Captured{*made})
                                       : ScreenshotResult(screenshot_results::Failed{made.error()});
        // Nobody waits any more, or a result is already there: this one is dropped.
        (void)sender_.try_send(std::move(result));
        // Let go now rather than whenever the pool deletes the task: the channel closes with it.
        capture_ = QImage();
        sender_ = core::Sender<ScreenshotResult>();
    }

  private:
    QImage capture_;
    core::Sender<ScreenshotResult> sender_;
    QRectF rect_;
    QSizeF viewport_;
    std::atomic<bool> handed_over_{false};
};

}  // namespace

void start_crop_task(QImage capture, core::Sender<ScreenshotResult> sender, QRectF rect,
                     QSizeF viewport) {
    QThreadPool::globalInstance()->start(
        new CropTask(std::move(capture), std::move(sender), rect, viewport));
}

}  // namespace mirvok::window
