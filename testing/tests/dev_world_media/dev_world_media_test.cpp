// The development world's gallery (陈默 and 赵磊) on a real store file: besides the fetched
// media it holds a sticker, a plain file and a bot image card, each read by the core's own
// payload reader as the window will read it, their files kept, and all of it still there when
// the world is opened again from the same file; likewise the large photo beside it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "mirvok-core/payload/detail.hpp"
#include "testing/dev_service/dev_media.hpp"
#include "testing/dev_service/dev_world.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::dev {
namespace {

// The payloads of `reader`'s one-to-one history with `peer`, oldest first.
std::vector<Json> history_with(const DevWorld& world, const char* reader, const char* peer) {
    const std::optional<Json> page = world.history(reader, peer, kPersonChannel, 0, 50, 0);
    std::vector<Json> out;
    if (page && page->contains("messages")) {
        for (const Json& message : (*page)["messages"]) {
            out.push_back(message["payload"]);
        }
    }
    return out;
}

std::vector<Json> gallery(const DevWorld& world) {
    return history_with(world, "u-chen", "u-zhao");
}

const Json* find_type(const std::vector<Json>& payloads, int type, const char* url) {
    for (const Json& p : payloads) {
        if (p.value("type", 0) == type && p.value("url", "") == url) {
            return &p;
        }
    }
    return nullptr;
}

TEST(DevWorldMedia, TheGalleryHoldsAStickerAFileAndABotImageCardAcrossStarts) {
    mirvok::testing::TempDir dir;
    const auto file = dir.path() / "world.db";
    std::vector<Json> first;
    {
        auto store = DevStore::open(file);
        ASSERT_TRUE(store) << store.error();
        DevWorld world(std::move(*store));
        first = gallery(world);
        const Json* sticker = find_type(first, 12, kGallerySticker);
        const Json* plan = find_type(first, 8, kGalleryPlan);
        ASSERT_TRUE(sticker && plan);
        EXPECT_EQ(plan->value("name", ""), "plan.txt");
        ASSERT_TRUE(world.file(kGallerySticker));
        ASSERT_TRUE(world.file(kGalleryPlan));
        EXPECT_EQ(world.file(kGalleryPlan)->content_type, "text/plain");

        const Json* card = nullptr;
        for (const Json& p : first) {
            if (p.contains("image_card")) {
                card = &p;
            }
        }
        ASSERT_TRUE(card);
        const auto detail = core::payload::parse_message_detail(*card);
        ASSERT_TRUE(detail);
        const auto* bot = std::get_if<MessageDetail::BotImageCard>(&detail->value);
        ASSERT_TRUE(bot);
        EXPECT_EQ(bot->card->dimensions, (Dimensions{752, 800}));
        EXPECT_EQ(bot->card->title.text, "周末去湖边");
        EXPECT_EQ(bot->card->title.anchor, ImageCardAnchor::Center);
        EXPECT_EQ(bot->card->label.anchor, ImageCardAnchor::BottomRight);
        EXPECT_EQ(bot->card->label.font_color, "#FFE08A");
        // The lake picture stays the newest message: the window's first fetch is its preview.
        EXPECT_EQ(first.back().value("url", ""), kLakePicture);
        EXPECT_FALSE(first.back().contains("image_card"));
    }
    auto again = DevStore::open(file);
    ASSERT_TRUE(again) << again.error();
    DevWorld reopened(std::move(*again));
    EXPECT_EQ(gallery(reopened), first);
    EXPECT_TRUE(reopened.file(kGalleryPlan));
}

// The stored bytes of `path` as a picture, with the format its reader found.
std::pair<QImage, QByteArray> picture(const DevWorld& world, const char* path) {
    const auto file = world.file(path);
    if (!file) {
        return {};
    }
    QByteArray bytes(file->bytes.data(), static_cast<qsizetype>(file->bytes.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QByteArray format = reader.format();
    return {reader.read(), format};
}

// 王芳's history with 赵磊 holds the large photo (a real 4000 x 3000 JPEG with its 640-pixel
// preview) and a bot image card with both overlays over it, all of it kept across starts.
TEST(DevWorldMedia, TheLargePhotoAndItsBotCardAreRealJpegsKeptAcrossStarts) {
    mirvok::testing::TempDir dir;
    const auto file = dir.path() / "world.db";
    std::vector<Json> first;
    const auto check = [](const DevWorld& world) {
        for (const auto& [path, width, height] :
             {std::tuple{kHarbourPhoto, kHarbourWidth, kHarbourHeight},
              std::tuple{kHarbourPreview, 640, 480}}) {
            ASSERT_TRUE(world.file(path)) << path;
            EXPECT_EQ(world.file(path)->content_type, "image/jpeg") << path;
            const auto [image, format] = picture(world, path);
            EXPECT_EQ(format, "jpeg") << path;
            ASSERT_EQ(image.size(), QSize(width, height)) << path;
            // The sunset: warm at both ends of the diagonal, redder to the right.
            for (const QPoint at : {QPoint(5, 5), QPoint(width - 5, height - 5)}) {
                const QColor c = image.pixelColor(at);
                EXPECT_GT(c.red(), 180) << path;
                EXPECT_LT(c.blue(), 100) << path;
            }
            EXPECT_GT(image.pixelColor(width - 5, 5).red(), image.pixelColor(5, 5).red() + 20);
        }
    };
    {
        auto store = DevStore::open(file);
        ASSERT_TRUE(store) << store.error();
        DevWorld world(std::move(*store));
        first = history_with(world, "u-wang", "u-zhao");
        check(world);
        // The newest message is the plain photo, which the window opens first.
        ASSERT_FALSE(first.empty());
        const Json* photo = &first.back();
        EXPECT_EQ(photo->value("type", 0), 2);
        EXPECT_EQ(photo->value("url", ""), kHarbourPhoto);
        EXPECT_FALSE(photo->contains("image_card"));
        EXPECT_EQ(photo->value("width", 0), kHarbourWidth);
        EXPECT_EQ(photo->value("height", 0), kHarbourHeight);

        const Json* card = nullptr;
        for (const Json& p : first) {
            if (p.contains("image_card")) {
                card = &p;
            }
        }
        ASSERT_TRUE(card);
        EXPECT_EQ(card->value("url", ""), kHarbourPhoto);
        const auto detail = core::payload::parse_message_detail(*card);
        ASSERT_TRUE(detail);
        const auto* bot = std::get_if<MessageDetail::BotImageCard>(&detail->value);
        ASSERT_TRUE(bot);
        EXPECT_EQ(bot->card->dimensions, (Dimensions{800, 600}));
        EXPECT_EQ(bot->card->title.text, "港口日落");
        EXPECT_EQ(bot->card->label.text, "摄影机器人");
        EXPECT_EQ(bot->card->label.anchor, ImageCardAnchor::BottomLeft);
        // The gallery is untouched: its newest message is still the lake picture.
        EXPECT_EQ(gallery(world).back().value("url", ""), kLakePicture);
    }
    auto again = DevStore::open(file);
    ASSERT_TRUE(again) << again.error();
    DevWorld reopened(std::move(*again));
    EXPECT_EQ(history_with(reopened, "u-wang", "u-zhao"), first);
    check(reopened);
}

// Just before the plain photo, the report: a file message under a Chinese name whose few hundred
// KiB the download route serves.
TEST(DevWorldMedia, TheHarbourHistoryHoldsAFileToSave) {
    mirvok::testing::TempDir dir;
    auto store = DevStore::open(dir.path() / "world.db");
    ASSERT_TRUE(store) << store.error();
    DevWorld world(std::move(*store));
    const std::vector<Json> history = history_with(world, "u-wang", "u-zhao");
    ASSERT_GE(history.size(), 2u);
    const Json& file = history[history.size() - 2];
    EXPECT_EQ(file.value("type", 0), 8);
    EXPECT_EQ(file.value("url", ""), kHarbourReport);
    EXPECT_EQ(file.value("name", ""), "港口季度报告.pdf");
    EXPECT_EQ(file.value("size", 0u), kHarbourReportSize);
    const auto served = world.file(kHarbourReport);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->bytes, harbour_report());
    EXPECT_EQ(served->bytes.size(), kHarbourReportSize);
    EXPECT_TRUE(served->bytes.starts_with("%PDF-"));
}

struct DecodedVideo {
    int width = 0;
    int height = 0;
    int frames = 0;
};

// Every frame of the video's first video stream, decoded from a copy in `folder`.
DecodedVideo decode_all(const std::string& bytes, const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "video";
    std::ofstream(path, std::ios::binary) << bytes;
    DecodedVideo decoded;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        return decoded;
    }
    const auto close_input = [](AVFormatContext* f) { avformat_close_input(&f); };
    const std::unique_ptr<AVFormatContext, decltype(close_input)> owned(input, close_input);
    const AVCodec* codec = nullptr;
    const int stream = avformat_find_stream_info(input, nullptr) < 0
                           ? -1
                           : av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0) {
        return decoded;
    }
    const auto free_context = [](AVCodecContext* c) { avcodec_free_context(&c); };
    const std::unique_ptr<AVCodecContext, decltype(free_context)> decoder(
        avcodec_alloc_context3(codec), free_context);
    const auto free_packet = [](AVPacket* p) { av_packet_free(&p); };
    const std::unique_ptr<AVPacket, decltype(free_packet)> packet(av_packet_alloc(), free_packet);
    const auto free_frame = [](AVFrame* f) { av_frame_free(&f); };
    const std::unique_ptr<AVFrame, decltype(free_frame)> frame(av_frame_alloc(), free_frame);
    if (avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return decoded;
    }
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            decoded.width = frame->width;
            decoded.height = frame->height;
            ++decoded.frames;
        }
    };
    while (av_read_frame(input, packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(decoder.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return decoded;
}

// Each of the seeded videos decodes whole: three seconds at 25 frames a second, none dropped by
// the encoders' speed settings, at the size its message names.
TEST(DevWorldMedia, EverySeededVideoDecodesToAllItsFrames) {
    auto store = DevStore::open({});
    ASSERT_TRUE(store) << store.error();
    const DevWorld world(std::move(*store));
    mirvok::testing::TempDir scratch;
    for (const auto& [path, width, height] :
         {std::tuple{kGalleryVideo, 160, 96}, std::tuple{kGalleryBareVideo, 96, 160},
          std::tuple{kPlayerVideo, kPlayerVideoWidth, kPlayerVideoHeight},
          std::tuple{kPlayerWebm, kPlayerVideoWidth, kPlayerVideoHeight}}) {
        SCOPED_TRACE(path);
        const auto file = world.file(path);
        ASSERT_TRUE(file);
        const DecodedVideo video = decode_all(file->bytes, scratch.path());
        EXPECT_EQ(video.frames, 75);
        EXPECT_EQ(video.width, width);
        EXPECT_EQ(video.height, height);
    }
}

}  // namespace
}  // namespace mirvok::dev
