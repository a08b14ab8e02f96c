// The window's decoding of received media against the bare libraries doing the same work
// (baselines measured in the same run, offscreen):
// - `decode_image_for_display` of a 4,000 × 3,000 JPEG fitted to 640 pixels, against a bare
//   QImageReader decoding it whole and QImage::scaled() to the same size;
// - the same for a 1 MiB GIF (a 400 × 300 canvas, 10 frames, kept as the animation it is),
//   against reading its first frame and scaling it;
// - `extract_video_first_frame` of a 3-second 640 × 360 MP4 with the check of its picture by
//   `decode_image_limited`, against FFmpeg opening a copy already on disk and decoding frame 0
//   (no scaling, no JPEG, no check).
//
// Run: build/default/bin/mirvok-media-bench
// Each "ratio" line is the routine's rate divided by its baseline's (1.0: as fast; 0.77: 1.3×
// the time).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

#include <filesystem>
#include <fstream>

#include "ratio_reporter.hpp"

#include "mirvok-core/media/video_frame.hpp"
#include "mirvok-window/image_decoding.hpp"
#include "testing/encoded_images.hpp"
#include "testing/test_images.hpp"
#include "testing/test_video.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;
using mirvok::window::decode_image_for_display;

// Encodes the picture on the first call and keeps the bytes for the whole run, so both JPEG
// benchmarks read the same data. Both ask for it before their timed loop starts, which keeps the
// encoding out of the measurement.
const std::vector<std::uint8_t>& large_jpeg() {
    static const std::vector<std::uint8_t> bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Red repeats every 256 columns, green every 256 rows and blue along the
                // diagonals: the pixel at x = 300, y = 10 gets (44, 10, 54).
                line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
            }
        }
        const QByteArray out = mirvok::testing::encode_image(image, "jpeg");
        return std::vector<std::uint8_t>(out.begin(), out.end());
    }();
    return bytes;
}

const std::vector<std::uint8_t>& mib_gif() {
    static const std::vector<std::uint8_t> bytes =
        mirvok::testing::padded_gif(mirvok::testing::gif_animation(400, 300, 10), 1'048'576);
    return bytes;
}

// The process id in the name keeps runs at the same time apart. The directory is created only on
// the first call, so nothing may use this path once main has removed it.
const fs::path& scratch() {
    static const fs::path path = [] {
        fs::path p =
            fs::temp_directory_path() / ("mirvok-media-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

// 75 frames at 25 a second make the 3 seconds. In a full run BM_RawFfmpegFrameZero asks for the
// video first, before its timed loop.
const std::vector<std::uint8_t>& mp4() {
    static const std::vector<std::uint8_t> bytes =
        mirvok::testing::make_mp4(scratch(), 640, 360, 75, 25);
    return bytes;
}

// Serves both formats, because read() on a fresh reader gives a GIF's first frame. The buffer and
// reader are made anew in each pass, since reading moves them forward.
void raw_scaled(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        // Wraps the bytes without copying them, so they must outlive `data`; the fixtures are
        // static and do.
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
        QBuffer device(&data);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device);
        QImage image = reader.read();
        // The box is square but the shape is kept: 4000 × 3000 shrinks to 640 × 480, and the 400 ×
        // 300 GIF frame grows to the same size.
        QImage scaled = image.scaled(640, 640, Qt::KeepAspectRatio);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}

void display(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        auto image = decode_image_for_display(bytes, 640, true);
        if (!image) {
            state.SkipWithError("refused");
            return;
        }
        benchmark::DoNotOptimize(image.get());
    }
}

void BM_RawJpegScaled(benchmark::State& state) {
    raw_scaled(state, large_jpeg());
}
void BM_DisplayJpeg(benchmark::State& state) {
    display(state, large_jpeg());
}
void BM_RawGifFirstFrameScaled(benchmark::State& state) {
    raw_scaled(state, mib_gif());
}
void BM_DisplayGif(benchmark::State& state) {
    display(state, mib_gif());
}

// Writing the file happens once, outside the timing; opening, probing and setting up the decoder
// are repeated and timed in each pass.
void BM_RawFfmpegFrameZero(benchmark::State& state) {
    const fs::path file = scratch() / "raw.mp4";
    {
        // The inner block closes the stream, so all bytes are written out before FFmpeg opens the
        // file.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(mp4().data()),
                  static_cast<std::streamsize>(mp4().size()));
    }
    for (auto _ : state) {
        // A null pointer makes avformat_open_input allocate the context itself; it frees it again
        // on failure, so the early return has nothing to release.
        AVFormatContext* input = nullptr;
        if (avformat_open_input(&input, file.c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("open");
            return;
        }
        avformat_find_stream_info(input, nullptr);
        const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar);
        // Has to be set before avcodec_open2. One thread rules out frame threading, which would
        // hold back the first picture until more packets were sent.
        decoder->thread_count = 1;
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool got = false;
        // A decoder may want several packets before it gives a picture; until then receiving
        // returns an error code, `got` stays false and the next packet is read.
        while (!got && av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                got = avcodec_receive_frame(decoder, frame) == 0;
            }
            // Each successful read hands over a reference, so it is released for packets of other
            // streams too.
            av_packet_unref(packet);
        }
        benchmark::DoNotOptimize(frame->data[0]);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }
}

// A failed extraction and a refused picture both end as a null `image`, so one check covers the
// two steps.
void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto frame = mirvok::core::media::extract_video_first_frame(mp4());
        auto image = frame ? mirvok::window::decode_image_limited(
                                 frame->image, mirvok::window::kStillPixelBudget, false)
                           : nullptr;
        if (!image) {
            state.SkipWithError("no frame");
            return;
        }
        benchmark::DoNotOptimize(image.get());
    }
}

BENCHMARK(BM_RawJpegScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGifFirstFrameScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFfmpegFrameZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QGuiApplication, which picks its platform plugin while being
    // constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The pairs are matched by benchmark name, routine first and baseline second, so renaming a
    // function above means changing it here too.
    const int code = mirvok::bench::run_with_ratios(argc, argv,
                                                    {{"BM_DisplayJpeg", "BM_RawJpegScaled"},
                                                     {"BM_DisplayGif", "BM_RawGifFirstFrameScaled"},
                                                     {"BM_FirstFrame", "BM_RawFfmpegFrameZero"}});
    // Runs after the last benchmark, since raw.mp4 is read from here throughout its timed loop.
    fs::remove_all(scratch());
    return code;
}
