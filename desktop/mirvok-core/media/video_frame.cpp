#include "mirvok-core/media/video_frame.hpp"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "mirvok-core/media/av_input.hpp"
#include "mirvok-core/media/image_encode.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace mirvok::core::media {
namespace {

constexpr std::size_t kMaxFrameImageBytes = 2'097'152;
// A card's still: JPEG as the system's own thumbnails are, quick to write and small to keep.
constexpr int kFrameJpegQuality = 90;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kLongestLabelledSeconds = 86'399;

// The caller's bytes as the demuxer's whole input. They are shared and read-only, so what is
// read cannot change while it is read, and no path exists that another process could reach.
class MemoryInput {
  public:
    explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;
    ~MemoryInput() {
        if (context_ != nullptr) {
            av_freep(&context_->buffer);
            avio_context_free(&context_);
        }
    }

    // The reader the demuxer pulls through; none when it cannot be allocated.
    AVIOContext* open() {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
        if (buffer == nullptr) {
            return nullptr;
        }
        context_ = avio_alloc_context(buffer, kBufferBytes, 0, this, &MemoryInput::read, nullptr,
                                      &MemoryInput::seek);
        if (context_ == nullptr) {
            av_free(buffer);
        }
        return context_;
    }

  private:
    // The file protocol's own buffer size.
    static constexpr int kBufferBytes = 32'768;

    static int read(void* opaque, std::uint8_t* out, int size) {
        auto& self = *static_cast<MemoryInput*>(opaque);
        const std::size_t left = self.bytes_.size() - self.position_;
        const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
        if (n == 0) {
            return AVERROR_EOF;
        }
        std::memcpy(out, self.bytes_.data() + self.position_, n);
        self.position_ += n;
        return static_cast<int>(n);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& self = *static_cast<MemoryInput*>(opaque);
        const auto size = static_cast<std::int64_t>(self.bytes_.size());
        if ((whence & AVSEEK_SIZE) != 0) {
            return size;
        }
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET:
                break;
            case SEEK_CUR:
                base = static_cast<std::int64_t>(self.position_);
                break;
            case SEEK_END:
                base = size;
                break;
            default:
                return AVERROR(EINVAL);
        }
        if (offset < -base || offset > size - base) {
            return AVERROR(EINVAL);
        }
        self.position_ = static_cast<std::size_t>(base + offset);
        return base + offset;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    AVIOContext* context_ = nullptr;
};

// The demuxer may open nothing of its own: no data reference, no other file or protocol.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

AvInput open_mp4(MemoryInput& memory) {
    AVIOContext* reader = memory.open();
    AVFormatContext* raw = avformat_alloc_context();
    if (reader == nullptr || raw == nullptr) {
        avformat_free_context(raw);
        return nullptr;
    }
    raw->pb = reader;
    raw->io_open = refuse_open;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "enable_drefs", "0", 0);
    // On failure the context is freed here; the reader stays with `memory`.
    const int opened = avformat_open_input(&raw, "", av_find_input_format("mp4"), &options);
    av_dict_free(&options);
    if (opened < 0) {
        return nullptr;
    }
    // No probing decode: the container's header names the codec and its parameters, and the
    // one frame wanted is decoded below anyway.
    return AvInput(raw);
}

// Reads packets of `stream` until the decoder gives its first frame (or the input ends).
AvFrame decode_first_frame(AVFormatContext& input, int stream, AVCodecContext& decoder) {
    AvFrame frame(av_frame_alloc());
    const AvPacket packet(av_packet_alloc());
    if (!frame || !packet) {
        return nullptr;
    }
    bool flushing = false;
    while (true) {
        const int received = avcodec_receive_frame(&decoder, frame.get());
        if (received == 0) {
            return frame;
        }
        if (received != AVERROR(EAGAIN) || flushing) {
            return nullptr;
        }
        const int read = av_read_frame(&input, packet.get());
        if (read < 0) {
            flushing = true;
            avcodec_send_packet(&decoder, nullptr);
            continue;
        }
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(&decoder, packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                return nullptr;
            }
        } else {
            av_packet_unref(packet.get());
        }
    }
}

// Each thread keeps its last scalers: setting one up costs more than the scaling itself, and
// frames of one size follow each other.
SwsContext* cached_scaler(AvScaler& scaler, int width, int height, AVPixelFormat from,
                          int out_width, int out_height, AVPixelFormat to) {
    scaler.reset(sws_getCachedContext(scaler.release(), width, height, from, out_width, out_height,
                                      to, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    return scaler.get();
}

// The frame scaled to 320 on its longer side and encoded as JPEG; empty on failure.
std::vector<std::uint8_t> encode_scaled(const AVFrame& frame) {
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0) {
        return {};
    }
    const bool portrait = width < height;
    const double ratio = static_cast<double>(kVideoFrameSide) / (portrait ? height : width);
    const int out_width =
        portrait ? std::max(1, static_cast<int>(std::lround(width * ratio))) : kVideoFrameSide;
    const int out_height =
        portrait ? kVideoFrameSide : std::max(1, static_cast<int>(std::lround(height * ratio)));
    // Two steps: the reduction in planar YUV, then the colour conversion at the small size.
    // Together they take a third of the time swscale needs to scale straight into packed RGB,
    // and Qt's JPEG writer is quickest from RGB888.
    thread_local AvScaler reduce;
    thread_local AvScaler convert;
    SwsContext* reducer =
        cached_scaler(reduce, width, height, static_cast<AVPixelFormat>(frame.format), out_width,
                      out_height, AV_PIX_FMT_YUV420P);
    SwsContext* converter = cached_scaler(convert, out_width, out_height, AV_PIX_FMT_YUV420P,
                                          out_width, out_height, AV_PIX_FMT_RGB24);
    const AvFrame small(av_frame_alloc());
    if (reducer == nullptr || converter == nullptr || !small) {
        return {};
    }
    small->width = out_width;
    small->height = out_height;
    small->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(small.get(), 0) < 0 ||
        sws_scale(reducer, frame.data, frame.linesize, 0, height, small->data, small->linesize) !=
            out_height) {
        return {};
    }
    QImage image(out_width, out_height, QImage::Format_RGB888);
    if (image.isNull()) {
        return {};
    }
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(converter, small->data, small->linesize, 0, out_height, planes, strides) !=
        out_height) {
        return {};
    }
    const expected<QByteArray, std::string> jpeg = encode_image(image, "jpeg", kFrameJpegQuality);
    if (!jpeg || jpeg->isEmpty() || static_cast<std::size_t>(jpeg->size()) > kMaxFrameImageBytes) {
        return {};
    }
    return std::vector<std::uint8_t>(jpeg->begin(), jpeg->end());
}

}  // namespace

bool is_mp4_candidate(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 8 && bytes.size() <= kMaxVideoBytes &&
           std::memcmp(bytes.data() + 4, "ftyp", 4) == 0;
}

std::string format_video_duration(std::uint64_t seconds) {
    const std::uint64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::optional<std::string> video_duration_label(std::int64_t ticks) {
    if (ticks < 0) {
        return std::nullopt;
    }
    const auto seconds = static_cast<std::uint64_t>(ticks / kTicksPerSecond +
                                                    (ticks % kTicksPerSecond != 0 ? 1 : 0));
    if (seconds < 1 || seconds > kLongestLabelledSeconds) {
        return std::nullopt;
    }
    return format_video_duration(seconds);
}

std::optional<VideoFirstFrame> extract_video_first_frame(std::span<const std::uint8_t> bytes) {
    if (!is_mp4_candidate(bytes)) {
        return std::nullopt;
    }
    // Failures come back as none; the library's own log would only reach stderr.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    MemoryInput memory(bytes);
    const AvInput input = open_mp4(memory);
    if (!input) {
        return std::nullopt;
    }
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        return std::nullopt;
    }
    VideoFirstFrame result;
    if (input->duration != AV_NOPTS_VALUE) {
        // AV_TIME_BASE is microseconds; a tick is 100 ns.
        result.duration = video_duration_label(input->duration * 10);
    }
    // The decoder outlives its frame: freed before it, its tables went back to the system on
    // every call in a fresh process and were faulted in again on the next (180 faults a frame).
    const AvDecoder decoder = open_decoder(*input->streams[stream]->codecpar);
    if (!decoder) {
        return std::nullopt;
    }
    const AvFrame frame = decode_first_frame(*input, stream, *decoder);
    if (!frame) {
        return std::nullopt;
    }
    result.image = encode_scaled(*frame);
    if (result.image.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace mirvok::core::media
