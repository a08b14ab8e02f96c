/*
 * Plays MP4 bytes as a paced, endless series of small images. The entry point writes the bytes to
 * a temporary file, opens a demuxer and a decoder on it, and lends both to a run object. The run
 * makes pass after pass over the stream; within a pass each frame is pulled, filtered by its time,
 * scaled, held until it is due and offered to the channel. All of this happens on one thread, so a
 * closed channel is noticed between these steps rather than by interruption.
 */
#include "mirvok-core/media/video_thumbnail.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "mirvok-core/media/av_input.hpp"
#include "mirvok-core/media/video_facts.hpp"
#include "mirvok/data_directory.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace mirvok::core::media {
namespace {

using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

class SteadyPreviewClock final : public PreviewClock {
  public:
    Clock::time_point now() override { return Clock::now(); }
    void sleep_for(nanoseconds span) override { std::this_thread::sleep_for(span); }
};

AvInput open_copy(const std::string& path) {
    AVDictionary* options = nullptr;
    // The demuxer may not follow references out of the copy.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    AVFormatContext* raw = nullptr;
    const int opened =
        avformat_open_input(&raw, path.c_str(), av_find_input_format("mp4"), &options);
    // FFmpeg swaps the dictionary for one with the entries it did not use, so it is freed after
    // success and failure alike.
    av_dict_free(&options);
    // A failed open has already freed the context, so only a successful one needs an owner.
    return opened < 0 ? nullptr : AvInput(raw);
}

// One run over an opened input: reads, decodes, scales, paces and sends.
class ThumbnailRun {
  public:
    // Input, decoder, sender, clock and callback are held by reference and must outlive the run.
    ThumbnailRun(AVFormatContext& input, int stream, AVCodecContext& decoder,
                 PreviewFrameSender& frames, PreviewClock& clock,
                 const std::function<void()>& frame_sent)
        : input_(input),
          stream_(stream),
          decoder_(decoder),
          frames_(frames),
          clock_(clock),
          frame_sent_(frame_sent),
          time_base_(input.streams[stream]->time_base) {}

    // Must be checked before run(), which uses the frame and the packet without a null test.
    bool allocated() const { return frame_ && packet_; }

    void run(nanoseconds start, std::optional<nanoseconds> duration) {
        duration_ = duration;
        if (duration_ && start >= *duration_) {
            start = nanoseconds(0);
        }
        // A failed seek leaves the decoder untouched and nothing has been read yet, so the pass
        // simply reads from the beginning.
        if (start > nanoseconds(0) && !seek(start)) {
            start = nanoseconds(0);
        }
        while (true) {
            const std::optional<bool> pass = run_pass(start);
            if (!pass) {
                return;
            }
            // A pass from a later start may send nothing, say from 9.9 s when the last frame is at
            // 9.8 s, and gets another try from 0. From 0 the same result must end the run, or the
            // loop would spin without a pause.
            if (!*pass && start == nanoseconds(0)) {
                return;  // the video yields no frames
            }
            // Also needed for the decoder: once drained it reports only the end until seek()
            // flushes it.
            if (!seek(nanoseconds(0))) {
                return;
            }
            start = nanoseconds(0);
        }
    }

  private:
    enum class Next : std::uint8_t { Frame, End, Failed };

    // Whether the pass sent a frame; none when the run is over.
    std::optional<bool> run_pass(nanoseconds start) {
        std::optional<nanoseconds> base;
        // The time of the last frame offered, even if the channel was full. Once it is set, base
        // and pass_start are set too, which the wait at the end of the stream relies on.
        std::optional<nanoseconds> last_sent;
        Clock::time_point pass_start;
        while (true) {
            if (frames_.is_closed()) {
                return std::nullopt;
            }
            const Next next = next_frame();
            if (next == Next::Failed) {
                return std::nullopt;
            }
            if (next == Next::End) {
                if (last_sent &&
                    !wait_until(pass_start + (*last_sent - *base + kPreviewLoopPause))) {
                    return std::nullopt;
                }
                return last_sent.has_value();
            }
            const std::int64_t stamp = frame_->best_effort_timestamp == AV_NOPTS_VALUE
                                           ? frame_->pts
                                           : frame_->best_effort_timestamp;
            const nanoseconds pts = stamp == AV_NOPTS_VALUE ? nanoseconds(0) : to_time(stamp);
            // Seeking lands on a keyframe at or before the start, so earlier frames are decoded
            // and dropped here. At 30 frames a second, 0 ms passes, 33 ms is dropped and 66.7 ms
            // passes. A frame without a timestamp counts as 0 and can only be the first one sent.
            if (pts < start || (last_sent && pts - *last_sent < kPreviewFrameGap)) {
                continue;
            }
            QImage image = scaled();
            if (image.isNull()) {
                return std::nullopt;
            }
            if (!base) {
                base = pts;
                pass_start = clock_.now();
            }
            // The result can be ignored, since the send below reports a closed channel. A frame
            // that is already late is offered at once, so slow decoding does not shift the later
            // deadlines.
            wait_until(pass_start + (pts - *base));
            auto sent = frames_.try_send(VideoPreviewFrame{std::move(image), pts, duration_});
            if (!sent && sent.error().error == SendError::Closed) {
                return std::nullopt;
            }
            // Full: the receiver has not taken the previous frame yet (a busy machine); this one
            // is skipped and the run keeps its pace, so the card goes on playing.
            last_sent = pts;
            if (sent && frame_sent_) {
                frame_sent_();
            }
        }
    }

    nanoseconds to_time(std::int64_t stamp) const {
        // With a time base of 1/90000, stamp 135000 becomes 1,500,000,000 ns; negative stamps
        // become 0.
        const std::int64_t ns = av_rescale_q(stamp, time_base_, AVRational{1, 1'000'000'000});
        return nanoseconds(std::max<std::int64_t>(ns, 0));
    }

    // Sleeps in slices until `deadline`; false when the receiver went meanwhile.
    bool wait_until(Clock::time_point deadline) {
        while (true) {
            if (frames_.is_closed()) {
                return false;
            }
            // Measured anew for each slice, so a sleep that overruns does not add up: 60 ms is
            // slept as about 25, 25 and 10.
            const auto left = deadline - clock_.now();
            if (left <= Clock::duration::zero()) {
                return true;
            }
            clock_.sleep_for(std::min<nanoseconds>(left, kPreviewSleepSlice));
        }
    }

    // The next decoded frame of the stream into `frame_`.
    Next next_frame() {
        while (true) {
            // The decoder is asked before the file is read, because one packet can yield several
            // frames or none. EAGAIN means it wants input, so the packet sent next is not turned
            // away for a full decoder.
            const int received = avcodec_receive_frame(&decoder_, frame_.get());
            if (received == 0) {
                return Next::Frame;
            }
            if (received == AVERROR_EOF) {
                return Next::End;
            }
            if (received != AVERROR(EAGAIN)) {
                return Next::Failed;
            }
            const int read = av_read_frame(&input_, packet_.get());
            if (read == AVERROR_EOF) {
                // The null packet starts draining: frames the decoder held back for reordering
                // still come out before it reports the end.
                if (avcodec_send_packet(&decoder_, nullptr) < 0) {
                    return Next::End;
                }
                continue;
            }
            if (read < 0) {
                return Next::Failed;
            }
            const bool ours = packet_->stream_index == stream_;
            const int sent = ours ? avcodec_send_packet(&decoder_, packet_.get()) : 0;
            // Released before the result is checked, so packets of other streams and refused ones
            // are freed too.
            av_packet_unref(packet_.get());
            if (sent < 0) {
                return Next::Failed;
            }
        }
    }

    bool seek(nanoseconds position) {
        const std::int64_t target =
            av_rescale_q(position.count(), AVRational{1, 1'000'000'000}, time_base_);
        if (av_seek_frame(&input_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0) {
            return false;
        }
        // Without the flush, frames buffered from the old position would come out after the seek.
        avcodec_flush_buffers(&decoder_);
        return true;
    }

    QImage scaled() {
        const QSize size = preview_frame_size(frame_->width, frame_->height);
        if (size.isEmpty()) {
            return {};
        }
        // The call reuses the old context if sizes and format match, and otherwise frees it and
        // makes a new one. Ownership is therefore released first, and a change of frame size in
        // mid-stream gets a fitting scaler.
        scaler_.reset(sws_getCachedContext(scaler_.release(), frame_->width, frame_->height,
                                           static_cast<AVPixelFormat>(frame_->format), size.width(),
                                           size.height(), AV_PIX_FMT_BGRA, SWS_AREA, nullptr,
                                           nullptr, nullptr));
        QImage image(size, QImage::Format_RGB32);
        if (!scaler_ || image.isNull()) {
            return {};
        }
        std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        // Fewer rows than asked for would leave part of the image unwritten, so it is dropped.
        if (sws_scale(scaler_.get(), frame_->data, frame_->linesize, 0, frame_->height, planes,
                      strides) != size.height()) {
            return {};
        }
        // The source has no alpha: a BGRA target gets 255, as Format_RGB32 requires.
        return image;
    }

    AVFormatContext& input_;
    const int stream_;
    AVCodecContext& decoder_;
    PreviewFrameSender& frames_;
    PreviewClock& clock_;
    const std::function<void()>& frame_sent_;
    const AVRational time_base_;
    std::optional<nanoseconds> duration_;
    AvFrame frame_{av_frame_alloc()};
    AvPacket packet_{av_packet_alloc()};
    AvScaler scaler_;
};

}  // namespace

PreviewClock& steady_preview_clock() {
    static SteadyPreviewClock clock;
    return clock;
}

QSize preview_frame_size(int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const int longer = std::max(width, height);
    if (longer <= kPreviewFrameSide) {
        return QSize(width, height);
    }
    // 1920x1080 gives a ratio of 0.25 and 480x270. 4000x3 would round to a height of 0, which the
    // lower bound lifts to 1.
    const double ratio = static_cast<double>(kPreviewFrameSide) / longer;
    return QSize(std::max(1, static_cast<int>(std::lround(width * ratio))),
                 std::max(1, static_cast<int>(std::lround(height * ratio))));
}

void extract_video_thumbnail(SharedVideoBytes bytes, nanoseconds start, PreviewFrameSender frames,
                             const ThumbnailOptions& options) {
    // Failures end the run; the library's own log would only reach stderr.
    static std::once_flag quiet;
    // The log level belongs to the whole process, so this quiets every other use of FFmpeg in it
    // as well.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (!bytes) {
        return;
    }
    std::filesystem::path directory;
    if (options.directory) {
        directory = *options.directory;
    } else if (auto found = temp_directory()) {
        directory = std::move(*found);
    } else {
        return;
    }
    // Declared before the input: locals go in reverse order, so the file is closed before its copy
    // is removed.
    TemporaryVideoCopy copy;
    if (!copy.fill(directory, *bytes)) {
        return;
    }
    const AvInput input = open_copy(copy.path());
    if (!input) {
        return;
    }
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        return;
    }
    const auto decoder = open_decoder(*input->streams[stream]->codecpar);
    if (!decoder) {
        return;
    }
    std::optional<nanoseconds> duration;
    // FFmpeg gives this length in microseconds. Zero is treated as unknown; stored as a length, it
    // would send every start back to 0.
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        duration = std::chrono::microseconds(input->duration);
    }
    PreviewClock& clock = options.clock != nullptr ? *options.clock : steady_preview_clock();
    ThumbnailRun run(*input, stream, *decoder, frames, clock, options.frame_sent);
    if (run.allocated()) {
        run.run(start, duration);
    }
}

}  // namespace mirvok::core::media
