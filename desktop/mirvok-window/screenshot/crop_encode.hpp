// Cutting the selected rectangle out of a monitor capture and encoding it as the PNG the composer
// stages.
//
// `crop_bounds` maps a rectangle in the overlay's logical pixels onto the capture's device pixels
// in single precision, the division by the viewport first, each edge rounded half away from zero,
// negatives and NaN raised to 0, too large values saturated and then limited to the capture's
// width or height. `crop_and_encode_screenshot` copies that region into an RGB buffer of exactly
// its size (the capture's alpha dropped) and encodes it as an 8-bit truecolour PNG without alpha
// at the encoder's fast level, adaptive row filters; PNGs over `kMaxScreenshotBytes` are refused.
// Failures are the user's texts below. It keeps no state, never changes the capture (a share of
// it is read on any thread) and is meant for a background thread: `start_crop_task` runs it on
// Qt's background pool (the one QtConcurrent runs on) and puts the result on the channel without
// waiting, dropping it when the channel is full or closed.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <string>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/image_decoding.hpp"
#include "mirvok-window/screenshot/screenshot_capture.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::size_t kMaxScreenshotBytes = 26'214'400;
// Qt's PNG writer turns this quality into deflate level 1.
inline constexpr int kScreenshotPngQuality = 80;

inline constexpr const char* kCaptureRegionUnreadable = "无法读取截图选区";
inline constexpr const char* kScreenshotEncodeFailed = "无法生成截图";
inline constexpr const char* kScreenshotTooLarge = "截图超过 25 MiB，请缩小选区";

// Device-pixel edges of a region: [left, right) × [top, bottom).
struct CropBounds {
    std::size_t left = 0;
    std::size_t right = 0;
    std::size_t top = 0;
    std::size_t bottom = 0;

    friend bool operator==(const CropBounds&, const CropBounds&) = default;
};

// `rect` and `viewport` in logical pixels, `image` the capture's size in device pixels.
CropBounds crop_bounds(QSize image, QRectF rect, QSizeF viewport);

// The encoded bytes as the image value, or the size text when they are too many.
expected<EncodedImageRef, std::string> accept_screenshot_png(QByteArray png);

// `capture` is in `QImage::Format_RGB32` as the capture keeps it.
expected<EncodedImageRef, std::string> crop_and_encode_screenshot(const QImage& capture,
                                                                  QRectF rect, QSizeF viewport);

void start_crop_task(QImage capture, core::Sender<ScreenshotResult> sender, QRectF rect,
                     QSizeF viewport);

}  // namespace mirvok::window
