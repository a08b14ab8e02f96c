// A small MP4 (MPEG-4 Part 2 video in the mp4 container) that FFmpeg's own encoder and muxer
// write, for the tests of video facts and first frames and for the development service's media.
// Another encoder and container may be named (H.264 in mp4 through libx264, VP8 in webm through
// libvpx, which a browser plays). Empty when FFmpeg cannot write it.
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
#include <libavutil/imgutils.h>
}

namespace mirvok::testing {

// `frames` frames at `fps` frames a second, written through `scratch` and read back.
inline std::vector<std::uint8_t> make_mp4(const std::filesystem::path& scratch, int width,
                                          int height, int frames, int fps,
                                          AVCodecID codec_id = AV_CODEC_ID_MPEG4,
                                          const char* container = "mp4") {
    const std::string path = (scratch / (std::string("made.") + container)).string();
    const AVCodec* codec = avcodec_find_encoder(codec_id);
    if (codec == nullptr) {
        return {};
    }
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, container, path.c_str()) < 0) {
        return {};
    }
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = width;
    encoder->height = height;
    encoder->time_base = AVRational{1, fps};
    encoder->framerate = AVRational{fps, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = 10;
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const bool opened = avcodec_open2(encoder, codec, nullptr) >= 0;
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = encoder->time_base;
    if (!opened || avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out, nullptr) < 0) {
        avcodec_free_context(&encoder);
        if (out->pb != nullptr) {
            avio_closep(&out->pb);
        }
        avformat_free_context(out);
        std::filesystem::remove(path);
        return {};
    }

    AVFrame* frame = av_frame_alloc();
    frame->format = encoder->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            packet->duration = 1;
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (int i = 0; i < frames; ++i) {
        av_frame_make_writable(frame);
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? height : height / 2;
            for (int y = 0; y < rows; ++y) {
                std::fill_n(frame->data[p] + y * frame->linesize[p], frame->linesize[p],
                            static_cast<std::uint8_t>(16 + i * 3 + p * 40));
            }
        }
        frame->pts = i;
        avcodec_send_frame(encoder, frame);
        drain();
    }
    avcodec_send_frame(encoder, nullptr);
    drain();
    av_write_trailer(out);
    avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(out);

    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return bytes;
}

}  // namespace mirvok::testing
