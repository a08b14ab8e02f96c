// Small videos that FFmpeg's encoders and muxers write, for the tests of video facts, first
// frames, live thumbnails and the media player, their benchmarks and the development service's
// media: MPEG-4 Part 2 in mp4 with flat frames; H.264 in mp4 through libx264 (B-frames, so decode
// order differs from display order) or VP8 in webm through libvpx (which a browser plays), both
// with a moving pattern that gives the decoder real work. Empty or false when FFmpeg cannot
// write one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace mirvok::testing {

enum class VideoCodec { Mpeg4, H264, Vp8 };

struct VideoRecipe {
    int width = 0;
    int height = 0;
    int frames = 0;
    int fps = 0;
    VideoCodec codec = VideoCodec::Mpeg4;
};

inline const char* video_container(VideoCodec codec) {
    return codec == VideoCodec::Vp8 ? "webm" : "mp4";
}

// Frame `i` of the recipe: flat planes that change by frame (MPEG-4), or a moving pattern.
inline void paint_test_frame(AVFrame& frame, const VideoRecipe& r, int i) {
    for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? r.height : r.height / 2;
        const int columns = p == 0 ? r.width : r.width / 2;
        for (int y = 0; y < rows; ++y) {
            std::uint8_t* line = frame.data[p] + y * frame.linesize[p];
            if (r.codec == VideoCodec::Mpeg4) {
                std::fill_n(line, frame.linesize[p],
                            static_cast<std::uint8_t>(16 + i * 3 + p * 40));
                continue;
            }
            for (int x = 0; x < columns; ++x) {
                line[x] = p == 0
                              ? static_cast<std::uint8_t>((x + 3 * i) ^ (y + 2 * i))
                              : static_cast<std::uint8_t>(128 + ((x / 16 + y / 16 + i + p) % 32));
            }
        }
    }
}

inline const AVCodec* video_encoder(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Mpeg4:
            return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        case VideoCodec::H264:
            if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) {
                return x264;
            }
            return avcodec_find_encoder(AV_CODEC_ID_H264);
        case VideoCodec::Vp8:
            return avcodec_find_encoder(AV_CODEC_ID_VP8);
    }
    return nullptr;
}

// `frames` frames at `fps` a second into `path`; false when no encoder is at hand or a step
// failed.
inline bool write_video(const std::filesystem::path& path, const VideoRecipe& r) {
    // libx264's own report of its settings would fill the test logs.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = video_encoder(r.codec);
    const bool h264 = r.codec == VideoCodec::H264;
    AVFormatContext* out = nullptr;
    if (codec == nullptr ||
        avformat_alloc_output_context2(&out, nullptr, video_container(r.codec), path.c_str()) < 0) {
        return false;
    }
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = r.width;
    encoder->height = r.height;
    encoder->time_base = AVRational{1, r.fps};
    encoder->framerate = AVRational{r.fps, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = h264 ? 60 : 10;
    if (h264) {
        encoder->bit_rate = 6'000'000;
    }
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // One thread: a test video of a few small frames gains nothing from the pool of encoder
    // threads libx264 and libvpx would start for every core, and costs half the CPU without it.
    encoder->thread_count = 1;
    AVDictionary* options = nullptr;
    if (h264) {
        av_dict_set(&options, "preset", "veryfast", 0);
    }
    if (r.codec == VideoCodec::Vp8) {
        // libvpx's default search for the best quality took a third of a development service's
        // start for three seconds of a small pattern; its real-time mode takes a sixth of that.
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
    }
    const bool opened = avcodec_open2(encoder, codec, &options) >= 0;
    av_dict_free(&options);
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = encoder->time_base;
    bool ok = opened && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
              avformat_write_header(out, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = encoder->pix_fmt;
    frame->width = r.width;
    frame->height = r.height;
    av_frame_get_buffer(frame, 0);
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            // One frame's time each: without it the muxer gives the last frame none, and the
            // demuxer's edit list leaves it out.
            if (packet->duration == 0) {
                packet->duration = 1;
            }
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (int i = 0; ok && i < r.frames; ++i) {
        av_frame_make_writable(frame);
        paint_test_frame(*frame, r, i);
        frame->pts = i;
        ok = avcodec_send_frame(encoder, frame) >= 0;
        drain();
    }
    avcodec_send_frame(encoder, nullptr);
    drain();
    if (ok) {
        av_write_trailer(out);
    }
    if (out->pb != nullptr) {
        avio_closep(&out->pb);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(out);
    return ok;
}

inline bool write_h264_mp4(const std::filesystem::path& path, int width, int height, int frames,
                           int fps) {
    return write_video(path, {width, height, frames, fps, VideoCodec::H264});
}

// A video file's bytes (MPEG-4 Part 2 unless named), written through `scratch` and read back.
inline std::vector<std::uint8_t> make_mp4(const std::filesystem::path& scratch, int width,
                                          int height, int frames, int fps,
                                          VideoCodec codec = VideoCodec::Mpeg4) {
    const std::filesystem::path path = scratch / (std::string("made.") + video_container(codec));
    std::vector<std::uint8_t> bytes;
    if (write_video(path, {width, height, frames, fps, codec})) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(path);
    return bytes;
}

}  // namespace mirvok::testing
