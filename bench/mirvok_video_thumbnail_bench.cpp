// The live video thumbnail against the bare libraries doing the same work (baseline measured in
// the same run): `extract_video_thumbnail` over one pass of a 10-second 1080p 30 fps H.264 MP4,
// unpaced (its clock replaced, every frame taken at once), against FFmpeg demuxing a copy
// already on disk, decoding every frame and scaling the same frames (66 ms apart) to 480 × 270
// BGRA with SWS_AREA. Also the peak resident memory one preview adds.
//
// Run: build/default/bin/mirvok-video-thumbnail-bench
// The "ratio" line is the thumbnail's rate divided by the baseline's (0.77: 1.3× the time).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "peak_memory.hpp"
#include "ratio_reporter.hpp"

#include "mirvok-core/media/video_thumbnail.hpp"
#include "testing/test_video.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

namespace fs = std::filesystem;
namespace media = mirvok::core::media;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 10 * kFps;

const fs::path& scratch() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() /
                     ("mirvok-video-thumbnail-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

const fs::path& video_path() {
    static const fs::path path = scratch() / "h264.mp4";
    return path;
}

const media::SharedVideoBytes& video() {
    static const media::SharedVideoBytes bytes = [] {
        if (!mirvok::testing::write_h264_mp4(video_path(), kWidth, kHeight, kFrames, kFps)) {
            return media::SharedVideoBytes();
        }
        std::ifstream in(video_path(), std::ios::binary);
        return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// Time moves only by the run's sleeps; each sleep first takes the frame waiting, and the
// receiver goes once the pass's last frame is in, so one pass is measured.
class UnpacedClock final : public media::PreviewClock {
  public:
    explicit UnpacedClock(media::PreviewFrameReceiver frames) : frames_(std::move(frames)) {}
    Clock::time_point now() override { return Clock::time_point() + elapsed_; }
    void sleep_for(nanoseconds span) override {
        take();
        elapsed_ += span;
    }
    void take() {
        if (auto frame = frames_.try_receive()) {
            ++taken;
            benchmark::DoNotOptimize(frame->image.constBits());
            if (frame->duration &&
                frame->position + std::chrono::milliseconds(100) >= *frame->duration) {
                frames_ = media::PreviewFrameReceiver();
            }
        }
    }
    int taken = 0;

  private:
    media::PreviewFrameReceiver frames_;
    nanoseconds elapsed_{0};
};

int run_one_pass() {
    auto [sender, receiver] = mirvok::core::bounded<media::VideoPreviewFrame>(1);
    UnpacedClock clock(std::move(receiver));
    media::ThumbnailOptions options;
    options.clock = &clock;
    options.directory = scratch();
    media::extract_video_thumbnail(video(), nanoseconds(0), std::move(sender), options);
    clock.take();
    return clock.taken;
}

void BM_Thumbnail(benchmark::State& state) {
    if (!video()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        frames = run_one_pass();
    }
    state.counters["sent"] = frames;
    state.SetItemsProcessed(state.iterations());
}

void BM_RawDecodeAndScale(benchmark::State& state) {
    if (!video()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    int scaled = 0;
    for (auto _ : state) {
        scaled = 0;
        AVFormatContext* input = nullptr;
        avformat_open_input(&input, video_path().c_str(), nullptr, nullptr);
        const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecParameters* parameters = input->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, parameters);
        decoder->thread_count = 1;
        avcodec_open2(decoder, codec, nullptr);
        const AVRational base = input->streams[stream]->time_base;
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        SwsContext* scaler = nullptr;
        std::vector<std::uint8_t> out(480 * 270 * 4);
        std::int64_t last = -1'000'000'000;
        const auto take = [&] {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                const std::int64_t ns =
                    av_rescale_q(frame->best_effort_timestamp, base, AVRational{1, 1'000'000'000});
                if (ns - last < 66'000'000) {
                    continue;
                }
                last = ns;
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), 480, 270,
                                              AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
                std::uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
                const int strides[4] = {480 * 4, 0, 0, 0};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                ++scaled;
            }
        };
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == stream) {
                avcodec_send_packet(decoder, packet);
                take();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        take();
        benchmark::DoNotOptimize(out.data());
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }
    state.counters["sent"] = scaled;
    state.SetItemsProcessed(state.iterations());
}

void BM_ThumbnailPeakMemory(benchmark::State& state) {
    if (!video()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        // The heap that earlier work freed goes back first, so the preview's own pages show.
        malloc_trim(0);
        peak = mirvok::bench::peak_added_bytes([] { run_one_pass(); });
    }
    state.counters["peak_rss_mib"] = peak / (1024.0 * 1024.0);
}

// The memory first, before the other runs have grown the heap.
BENCHMARK(BM_ThumbnailPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawDecodeAndScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int code =
        mirvok::bench::run_with_ratios(argc, argv, {{"BM_Thumbnail", "BM_RawDecodeAndScale"}});
    fs::remove_all(scratch());
    return code;
}
