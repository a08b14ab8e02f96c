// An H.264 MP4 (B-frames, so decode order differs from display order) that libx264 writes
// through FFmpeg, for the live thumbnail's tests and benchmark.
#pragma once

#include <cstdint>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace mirvok::testing {

// `frames` frames of a moving pattern at `fps` a second, so that each frame carries real work for
// the decoder; false when no H.264 encoder is at hand or a step failed.
inline bool write_h264_mp4(const std::filesystem::path& path, int width, int height, int frames,
                           int fps) {
    // The encoder's own report of its settings would fill the test logs.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    }
    AVFormatContext* out = nullptr;
    if (codec == nullptr ||
        avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0) {
        return false;
    }
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = width;
    encoder->height = height;
    encoder->time_base = AVRational{1, fps};
    encoder->framerate = AVRational{fps, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = 60;
    encoder->bit_rate = 6'000'000;
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "veryfast", 0);
    const bool opened = avcodec_open2(encoder, codec, &options) >= 0;
    av_dict_free(&options);
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = encoder->time_base;
    bool ok = opened && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
              avformat_write_header(out, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = encoder->pix_fmt;
    frame->width = width;
    frame->height = height;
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
    for (int i = 0; ok && i < frames; ++i) {
        av_frame_make_writable(frame);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<std::uint8_t>((x + 3 * i) ^ (y + 2 * i));
            }
        }
        for (int p = 1; p < 3; ++p) {
            for (int y = 0; y < height / 2; ++y) {
                for (int x = 0; x < width / 2; ++x) {
                    frame->data[p][y * frame->linesize[p] + x] =
                        static_cast<std::uint8_t>(128 + ((x / 16 + y / 16 + i + p) % 32));
                }
            }
        }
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

}  // namespace mirvok::testing
