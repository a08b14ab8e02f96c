// The animation player: frames decoded once per content id on the background executor, advanced
// on its timer only while shown, and kept within its bounds.
#include "mirvok-window/media/animated_image.hpp"

#include <gtest/gtest.h>

#include "animated_gifs.hpp"
#include "testing/encoded_images.hpp"
#include "testing/test_images.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Copies the bytes, so the result stays valid after a temporary argument such as a fresh
// `gif_animation` result is gone.
QByteArray image_bytes_of(const testing::ImageBytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

EncodedImage frames_gif_image(const QByteArray& bytes) {
    return EncodedImage(ImageFormat::Gif, bytes);
}

TEST(AnimatedImage, DecodesEveryFrameWithinTheBounds) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<std::size_t> frames;
        // Stays 0 for the refused cases, where the loop goes on before it compares delays.
        int first_delay_ms = 0;
    };
    // Delays are given in hundredths of a second and expected in milliseconds, so 25 becomes 250.
    // A delay of 0 becomes 100, and the helper's default of 10 gives 100 as well.
    const Case cases[] = {
        {"two colours", colour_frames_gif({GifColour::Red, GifColour::Blue}, 25), 2, 250},
        {"no delay plays at a tenth", colour_frames_gif({GifColour::Red, GifColour::Blue}, 0), 2,
         100},
        {"one frame", colour_frames_gif({GifColour::Blue}), 1, 100},
        {"200 frames", image_bytes_of(testing::gif_animation(2, 2, 200)), 200, 100},
        {"201 frames", image_bytes_of(testing::gif_animation(2, 2, 201)), std::nullopt},
        {"a broken frame", image_bytes_of(testing::gif_animation(2, 2, 3, 1)), std::nullopt},
        // 2,048 × 2,048 × 4 bytes is 16 MiB a frame: the third passes 32 MiB.
        {"over the byte bound", image_bytes_of(testing::gif_animation(2048, 2048, 3)),
         std::nullopt},
        {"a still PNG", testing::encode_image(testing::filled(3, 2, Qt::green), "PNG"), 1, 100},
        {"no picture", QByteArray("GIF89a but nothing else"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = decode_animation_frames(c.bytes);
        // Both sides must agree on whether there are frames before either optional is read below.
        ASSERT_EQ(frames.has_value(), c.frames.has_value());
        if (!frames) {
            continue;
        }
        EXPECT_EQ(frames->images.size(), *c.frames);
        EXPECT_EQ(frames->delays_ms.size(), *c.frames);
        EXPECT_EQ(frames->delays_ms[0], c.first_delay_ms);
        // The byte count is that of the decoded pixels, not of the file. All frames share the
        // canvas size, so the first one stands for the rest: two 1 × 1 frames of 4 bytes each make
        // 8.
        EXPECT_EQ(frames->bytes,
                  static_cast<std::uint64_t>(frames->images[0].sizeInBytes()) * *c.frames);
    }
    const auto two = decode_animation_frames(colour_frames_gif({GifColour::Red, GifColour::Blue}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->images[0].pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(two->images[1].pixelColor(0, 0), QColor(Qt::blue));
}

TEST(AnimatedImage, PlaysOnlyWhileShownFromOneDecode) {
    AnimatedImages player;
    int hooks = 0;
    player.set_frame_hook([&] { ++hooks; });
    const EncodedImage image =
        frames_gif_image(colour_frames_gif({GifColour::Red, GifColour::Blue}));
    // This call finds nothing but also starts the decode; the polling below asks again many times
    // and must not start a second one.
    EXPECT_FALSE(player.frame(image)) << "none until the frames are decoded";
    ASSERT_TRUE(run_until([&] { return player.frame(image).has_value(); }));
    EXPECT_EQ(player.decodes(), 1u);
    EXPECT_EQ(player.frame(image)->index, 0u);
    EXPECT_EQ(player.frame(image)->image->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(player.running()) << "nothing is shown yet";

    player.show_only({image.content_id()});
    EXPECT_TRUE(player.running());
    // Frames last 100 ms here, so the test polls for the index instead of counting on a fixed
    // moment.
    ASSERT_TRUE(run_until([&] { return player.frame(image)->index == 1; }));
    EXPECT_EQ(player.frame(image)->image->pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_GE(hooks, 1);
    ASSERT_TRUE(run_until([&] { return player.frame(image)->index == 0; })) << "it loops";

    player.show_only({});
    EXPECT_FALSE(player.running());
    // Either frame may be the current one when the timer stops, so the index is read after the
    // stop and only has to stay the same.
    const std::size_t stopped_at = player.frame(image)->index;
    const int hooks_then = hooks;
    run_briefly();
    EXPECT_EQ(player.frame(image)->index, stopped_at);
    EXPECT_EQ(hooks, hooks_then);
    EXPECT_EQ(player.decodes(), 1u);

    // A content id shown before its decode came starts playing when it comes.
    AnimatedImages early;
    // The result is ignored: the call is there to start the decode, and `show_only` then names an
    // id that has no frames yet.
    early.frame(image);
    early.show_only({image.content_id()});
    EXPECT_FALSE(early.running());
    ASSERT_TRUE(run_until([&] { return early.running(); }));
}

TEST(AnimatedImage, StillsAndRefusedPicturesAreNotPlayedNorDecodedAgain) {
    AnimatedImages player;
    const EncodedImage still = frames_gif_image(colour_frames_gif({GifColour::Blue}));
    // The same bytes as the "a broken frame" case above, which the decoder refuses as a whole.
    const EncodedImage broken =
        frames_gif_image(image_bytes_of(testing::gif_animation(2, 2, 3, 1)));
    player.frame(still);
    player.frame(broken);
    player.show_only({still.content_id(), broken.content_id()});
    // Gives both decodes time to finish. The `frame` calls after it would raise the count above 2
    // if a still or a refused picture were not remembered by its content id.
    run_briefly();
    EXPECT_FALSE(player.frame(still));
    EXPECT_FALSE(player.frame(broken));
    EXPECT_FALSE(player.running());
    EXPECT_EQ(player.decodes(), 2u);
    // Neither the single decoded frame nor the refused picture takes up one of the kept places.
    EXPECT_EQ(player.kept(), 0u);
}

TEST(AnimatedImage, KeepsAtMostItsBoundOfAnimations) {
    AnimatedImages player;
    std::vector<EncodedImage> images;
    // Each delay makes other bytes, so another content id.
    for (std::uint8_t i = 0; i < kMaxKeptAnimations + 4; ++i) {
        images.push_back(
            frames_gif_image(colour_frames_gif({GifColour::Red, GifColour::Blue}, 10 + i)));
    }
    for (const EncodedImage& image : images) {
        player.frame(image);
        // Waiting for each picture before asking for the next fixes the order of use, so the first
        // four are the ones pushed out.
        ASSERT_TRUE(run_until([&] { return player.frame(image).has_value(); }));
    }
    EXPECT_EQ(player.kept(), kMaxKeptAnimations);
    EXPECT_LE(player.kept_bytes(), kMaxKeptAnimationFrameBytes);
    EXPECT_TRUE(player.frame(images.back())) << "the newest stays";
    // Read before the next call, because asking for a dropped animation counts as a new decode at
    // once, without a turn of the event loop.
    const std::uint64_t decodes = player.decodes();
    EXPECT_FALSE(player.frame(images.front())) << "the least recently drawn went first";
    EXPECT_EQ(player.decodes(), decodes + 1);
}

}  // namespace
}  // namespace mirvok::window::test
