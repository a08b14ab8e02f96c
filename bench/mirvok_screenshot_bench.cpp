// A whole 2560 × 1440 monitor capture through `crop_and_encode_screenshot`, against the same
// buffer converted by a bare loop into a buffer made once and written by Qt's PNG writer at the
// same quality: the printed ratio "baseline / crop" is the crop's time over the baseline's. And
// the peak resident memory that one screenshot adds (the capture made, then cropped and encoded
// whole) against the capture, the RGB buffer and the PNG it ends with.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "mirvok-window/screenshot/crop_encode.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr int kWidth = 2560;
constexpr int kHeight = 1440;

// Something like a desktop: flat panels with gradients, and text-like speckles on a third of it.
QImage desktop_capture() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::mt19937 random(81);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int panel = (x / 640) + 4 * (y / 360);
            QRgb pixel = qRgb((panel * 37 + y / 8) % 256, (panel * 91) % 256, (x / 10) % 256);
            if (x % 640 < 320 && y % 360 < 120 && (random() & 3) == 0) {
                pixel = qRgb(20, 20, 20);
            }
            row[x] = pixel;
        }
    }
    return image;
}

const QImage& capture() {
    static const QImage image = desktop_capture();
    return image;
}

void BM_CropAndEncodeScreenshot(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto made = mirvok::window::crop_and_encode_screenshot(capture(), QRectF(0, 0, 1280, 720),
                                                               QSizeF(1280, 720));
        if (!made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
        bytes = (*made)->bytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_mib"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_CropAndEncodeScreenshot)->Unit(benchmark::kMillisecond);

void BM_RawConvertAndEncodeBaseline(benchmark::State& state) {
    const auto rgb = std::make_unique<std::uint8_t[]>(std::size_t{kWidth} * kHeight * 3);
    for (auto _ : state) {
        std::uint8_t* out = rgb.get();
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* in = capture().constScanLine(y);
            for (int x = 0; x < kWidth; ++x, in += 4, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        const QImage view(rgb.get(), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888);
        QByteArray png;
        QBuffer device(&png);
        device.open(QIODevice::WriteOnly);
        QImageWriter writer(&device, "png");
        writer.setQuality(mirvok::window::kScreenshotPngQuality);
        if (!writer.write(view)) {
            state.SkipWithError("the PNG writer failed");
            return;
        }
        benchmark::DoNotOptimize(png.size());
    }
}
BENCHMARK(BM_RawConvertAndEncodeBaseline)->Unit(benchmark::kMillisecond);

// One screenshot from its capture on: the counters give the peak it added and that peak over the
// capture, the RGB buffer and the PNG together.
void BM_ScreenshotPeakMemory(benchmark::State& state) {
    std::size_t png_bytes = 0;
    double peak = 0;
    for (auto _ : state) {
        peak = mirvok::bench::peak_added_bytes([&] {
            const QImage grabbed = capture().copy();
            auto made = mirvok::window::crop_and_encode_screenshot(grabbed, QRectF(0, 0, 1280, 720),
                                                                   QSizeF(1280, 720));
            png_bytes = made ? (*made)->bytes().size() : 0;
        });
    }
    const double parts = static_cast<double>(kWidth) * kHeight * 4 +
                         static_cast<double>(kWidth) * kHeight * 3 + static_cast<double>(png_bytes);
    state.counters["peak_mib"] = peak / (1 << 20);
    state.counters["parts_mib"] = parts / (1 << 20);
    state.counters["peak_over_parts"] = peak / parts;
}
BENCHMARK(BM_ScreenshotPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Large blocks always come from and go back to the system, so each run's peak shows afresh.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    QGuiApplication app(argc, argv);
    (void)capture();
    return mirvok::bench::run_with_ratios(
        argc, argv, {{"BM_RawConvertAndEncodeBaseline", "BM_CropAndEncodeScreenshot"}});
}
