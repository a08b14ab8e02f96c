/*
 * Makes the pictures, clips, videos and filler files of a seeded world in code and gathers them in
 * one list of path and content. Pictures are painted from gradients, the JPEGs through FFmpeg;
 * videos go through a scratch folder; both voice clips encode the same samples. The list is built
 * once, on the first dev_media() call, and later calls return the same object. Encoders that are
 * absent or fail give empty bytes instead of an error.
 */
#include "testing/dev_service/dev_media.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <opencore-amrnb/interf_enc.h>
}

#include "testing/test_images.hpp"
#include "testing/test_video.hpp"

namespace mirvok::dev {
namespace {

// A lake-blue gradient of the given size.
DevWorld::File lake_png(std::uint32_t width, std::uint32_t height) {
    testing::ImageBytes rgb(std::size_t{width} * height * 3);
    std::uint8_t* pixel = rgb.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x, pixel += 3) {
            // Integer steps keep the channels in range: red runs 40 to 119 and green 90 to 169 at
            // the sizes used here. The rows are packed with no padding, so one pointer walks the
            // whole buffer.
            pixel[0] = static_cast<std::uint8_t>(40 + x * 80 / width);
            pixel[1] = static_cast<std::uint8_t>(90 + y * 80 / height);
            pixel[2] = 200;
        }
    }
    const testing::ImageBytes png = testing::png_rgb(width, height, rgb);
    return DevWorld::File{"image/png", std::string(png.begin(), png.end())};
}

DevWorld::File bytes_file(const char* content_type, const std::vector<std::uint8_t>& bytes) {
    return DevWorld::File{content_type, std::string(bytes.begin(), bytes.end())};
}

// Three seconds at 25 frames a second.
std::vector<std::uint8_t> three_second_video(
    int width, int height, testing::VideoCodec codec = testing::VideoCodec::Mpeg4) {
    std::random_device random;
    // The random suffix keeps processes that seed at the same time out of each other's folder,
    // which matters because the whole folder is deleted below.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("mirvok-dev-media-" + std::to_string(random()));
    std::filesystem::create_directories(scratch);
    // 75 frames at 25 a second make the three seconds.
    std::vector<std::uint8_t> video = testing::make_mp4(scratch, width, height, 75, 25, codec);
    std::filesystem::remove_all(scratch);
    return video;
}

// The gallery's covered video is H.264, as the videos people send are; MPEG-4 Part 2 where no
// H.264 encoder is at hand.
std::vector<std::uint8_t> three_second_h264(int width, int height) {
    std::vector<std::uint8_t> video = three_second_video(width, height, testing::VideoCodec::H264);
    return video.empty() ? three_second_video(width, height) : video;
}

// Fills `row[0..count)` with value(i), which never turns back as i grows (it only rises or only
// falls), so each value's pixels are one run whose end is found by halving: a few dozen
// evaluations a row instead of one a pixel (the large photo has 12 million).
template <class Value>
void fill_runs(std::uint8_t* row, int count, const Value& value) {
    // Each pass paints one run and starts the next where it ended. With 8 pixels and a change at
    // 3, the halving tries 4, 2 and 3, fills 0..2, and goes on from 3. A value that came back
    // later in the row would break this: a probe could land on the second run and paint over what
    // lies between.
    for (int at = 0; at < count;) {
        const std::uint8_t v = value(at);
        int same = at;      // value(same) == v
        int other = count;  // value differs from here on
        while (other - same > 1) {
            const int middle = same + (other - same) / 2;
            (value(middle) == v ? same : other) = middle;
        }
        std::fill(row + at, row + other, v);
        // `other` is at least one past `at`, so the loop advances even when each pixel differs;
        // for the last run it is still `count`.
        at = other;
    }
}

constexpr const char* kPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

}  // namespace

std::string sunset_jpeg(int width, int height) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr || width < 2 || height < 2) {
        return {};
    }
    // FFmpeg's free functions take the address of the pointer, hence the wrappers; with them every
    // early return below releases what was allocated.
    const auto free_context = [](AVCodecContext* c) { avcodec_free_context(&c); };
    const auto free_frame = [](AVFrame* f) { av_frame_free(&f); };
    const auto free_packet = [](AVPacket* p) { av_packet_free(&p); };
    const std::unique_ptr<AVCodecContext, decltype(free_context)> encoder(
        avcodec_alloc_context3(codec), free_context);
    const std::unique_ptr<AVFrame, decltype(free_frame)> frame(av_frame_alloc(), free_frame);
    const std::unique_ptr<AVPacket, decltype(free_packet)> packet(av_packet_alloc(), free_packet);
    if (!encoder || !frame || !packet) {
        return {};
    }
    encoder->width = width;
    encoder->height = height;
    encoder->time_base = AVRational{1, 25};
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // Fixed-quantiser mode, which makes the encoder take the quality set on the frame below
    // instead of aiming at a bit rate.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) {
        return {};
    }
    // Format and size have to be set before av_frame_get_buffer, which works out the planes from
    // them.
    frame->format = encoder->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return {};
    }
    frame->quality = FF_QP2LAMBDA * 3;
    frame->pts = 0;
    // Full-range BT.601, as JPEG files carry it. Red changes across and green down only, so each
    // weighted term is worked out once per column or row, summed in the order of the formulas;
    // along a row every plane is then monotone, painted a run of one value at a time.
    const auto clamp = [](double v) {
        // Adding 0.5 before the cast rounds to nearest, since the cast alone cuts off the
        // fraction.
        return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
    };
    const double b = 60;
    std::vector<double> luma_r(static_cast<std::size_t>(width));
    std::vector<double> cb_r(luma_r.size());
    std::vector<double> cr_r(luma_r.size());
    for (int x = 0; x < width; ++x) {
        // For the top left pixel, red 200, green 90 and blue 60 give Y 119, Cb 94 and Cr 185.
        const double r = 200 + 50.0 * x / width;
        luma_r[static_cast<std::size_t>(x)] = 0.299 * r;
        cb_r[static_cast<std::size_t>(x)] = 128 - 0.168736 * r;
        cr_r[static_cast<std::size_t>(x)] = 128 + 0.5 * r;
    }
    // Chroma is halved both ways, rounding up: a width of 5 gives 3 samples, read from columns 0,
    // 2 and 4, so the doubled index stays inside the column tables.
    const int chroma_width = (width + 1) / 2;
    for (int y = 0; y < height; ++y) {
        const double g = 90 + 80.0 * y / height;
        const double luma_g = 0.587 * g;
        // Rows are found by linesize, which may be larger than the width because FFmpeg pads rows
        // for alignment.
        fill_runs(frame->data[0] + y * frame->linesize[0], width, [&](int x) {
            return clamp(luma_r[static_cast<std::size_t>(x)] + luma_g + 0.114 * b);
        });
        // Chroma rows come from the even picture rows alone.
        if (y % 2 != 0) {
            continue;
        }
        const double cb_g = 0.331264 * g;
        const double cr_g = 0.418688 * g;
        // Cb falls as red rises while Y and Cr rise, so each plane meets what fill_runs needs.
        fill_runs(frame->data[1] + (y / 2) * frame->linesize[1], chroma_width, [&](int x) {
            return clamp(cb_r[2 * static_cast<std::size_t>(x)] - cb_g + 0.5 * b);
        });
        fill_runs(frame->data[2] + (y / 2) * frame->linesize[2], chroma_width, [&](int x) {
            return clamp(cr_r[2 * static_cast<std::size_t>(x)] - cr_g - 0.081312 * b);
        });
    }
    // JPEG frames do not depend on one another, so one frame sent is expected to give one packet
    // at once; if none comes, the result is empty.
    if (avcodec_send_frame(encoder.get(), frame.get()) < 0 ||
        avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
        return {};
    }
    // Copied out here because the packet is freed on return.
    return std::string(reinterpret_cast<const char*>(packet->data),
                       static_cast<std::size_t>(packet->size));
}

std::string harbour_report() {
    std::string bytes = "%PDF-1.4\n";
    const std::size_t header = bytes.size();
    bytes.resize(kHarbourReportSize);
    // Taken after the resize, which may move the string's storage.
    char* filler = bytes.data();
    std::uint32_t state = 0x2545F491u;
    for (std::size_t at = header; at < kHarbourReportSize; ++at) {
        state = state * 1664525u + 1013904223u;
        // The state wraps at 32 bits, and the low bits of such a generator repeat after short
        // cycles, so the top byte is used.
        filler[at] = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::vector<std::int16_t> voice_tone(int seconds) {
    // `seconds` must not be negative; 2 gives 16000 samples.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds) * 8000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A peak of 8000 is about a quarter of the 16-bit range, so the cast cannot overflow.
        samples[i] = static_cast<std::int16_t>(
            8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 8000.0));
    }
    return samples;
}

std::string wav_clip(const std::vector<std::int16_t>& samples) {
    std::string out;
    // Writes the low `bytes` bytes of the value, lowest first, as RIFF wants: put(16, 4) gives 10
    // 00 00 00.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>(value >> (8 * i));
        }
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 36 bytes of format and chunk headers plus
    // the samples. Two seconds hold 32000 data bytes, so this is 32036 and the file 32044.
    put(36 + data, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(8000, 4);
    // Bytes a second, then bytes a sample frame and bits a sample: 8000 x 2, 2 and 16. These must
    // change together with the rate or sample type.
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(data, 4);
    for (const std::int16_t sample : samples) {
        put(static_cast<std::uint16_t>(sample), 2);
    }
    return out;
}

std::string amr_clip(const std::vector<std::int16_t>& samples) {
    constexpr std::size_t kFrame = 160;
    // 0 turns off discontinuous transmission, so silence is coded as ordinary speech frames too.
    void* encoder = Encoder_Interface_init(0);
    if (encoder == nullptr) {
        return {};
    }
    std::string out = "#!AMR\n";
    std::vector<std::int16_t> frame(kFrame);
    unsigned char packet[64];
    // Frames are 160 samples, 20 ms at 8 kHz. A shorter tail is dropped: 8100 samples give 50
    // frames and lose the last 100, and fewer than 160 leave the header alone.
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), kFrame, frame.begin());
        const int size = Encoder_Interface_Encode(encoder, MR122, frame.data(), packet, 0);
        // At this rate a frame takes 32 bytes with its leading type byte, well inside the 64-byte
        // packet; two seconds make 100 frames and a 3206-byte file.
        if (size > 0) {
            out.append(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(size));
        }
    }
    Encoder_Interface_exit(encoder);
    return out;
}

namespace {

std::vector<DevMediaFile> made_dev_media() {
    // One tone feeds both clips, so the WAV and the AMR differ only by their encoding.
    const std::vector<std::int16_t> tone = voice_tone(2);
    return {
        {kGalleryVoiceWav, DevWorld::File{"audio/wav", wav_clip(tone)}},
        {kGalleryVoiceAmr, DevWorld::File{"audio/amr", amr_clip(tone)}},
        {kLakePicture, lake_png(640, 480)},
        {kLakePreview, lake_png(320, 240)},
        {kGalleryGif, bytes_file("image/gif", testing::gif_animation(120, 80, 6))},
        {kGalleryVideo, bytes_file("video/mp4", three_second_h264(160, 96))},
        {kGalleryCover, lake_png(160, 96)},
        {kGalleryBareVideo, bytes_file("video/mp4", three_second_video(96, 160))},
        {kGalleryPdf, DevWorld::File{"application/pdf", kPdf}},
        {kGalleryTextImage, DevWorld::File{"image/png", "these bytes are text, not a picture\n"}},
        {kGalleryTextPreview, DevWorld::File{"image/jpeg", "nor are these\n"}},
        {kGalleryPlan, DevWorld::File{"text/plain", "周六 08:00 湖边集合\n带相机和午饭\n"}},
        {kGallerySticker,
         DevWorld::File{"application/json",
                        R"({"v":"5.7.4","fr":25,"ip":0,"op":25,"w":64,"h":64,"layers":[]})"}},
        {kHarbourPhoto, DevWorld::File{"image/jpeg", sunset_jpeg(kHarbourWidth, kHarbourHeight)}},
        {kHarbourPreview, DevWorld::File{"image/jpeg", sunset_jpeg(640, 480)}},
        {kHarbourReport, DevWorld::File{"application/pdf", harbour_report()}},
        {kPlayerVideo,
         bytes_file("video/mp4", three_second_video(kPlayerVideoWidth, kPlayerVideoHeight,
                                                    testing::VideoCodec::H264))},
        {kPlayerVideoCover, lake_png(kPlayerVideoWidth, kPlayerVideoHeight)},
        {kPlayerWebm,
         bytes_file("video/webm", three_second_video(kPlayerVideoWidth, kPlayerVideoHeight,
                                                     testing::VideoCodec::Vp8))},
        {kPlayerSticker,
         DevWorld::File{"application/json",
                        R"({"v":"5.7.4","fr":25,"ip":0,"op":50,"w":64,"h":64,"layers":[)"
                        R"({"ddd":0,"ind":1,"ty":4,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},)"
                        R"("p":{"a":0,"k":[32,32,0]},"a":{"a":0,"k":[0,0,0]},)"
                        R"("s":{"a":0,"k":[100,100,100]}},"ip":0,"op":50,"st":0,"shapes":[)"
                        R"({"ty":"rc","s":{"a":0,"k":[24,24]},"p":{"a":0,"k":[0,0]},)"
                        R"("r":{"a":0,"k":4}},{"ty":"fl","c":{"a":0,"k":[0.2,0.6,1,1]},)"
                        R"("o":{"a":0,"k":100}}]}]})"}},
    };
}

}  // namespace

const std::vector<DevMediaFile>& dev_media() {
    // A function-local static: if several threads make the first call, one builds the list and the
    // others wait for it.
    static const std::vector<DevMediaFile> made = made_dev_media();
    return made;
}

}  // namespace mirvok::dev
