// The real player port on Qt Multimedia, offscreen and without an audio output: the built-in
// chime and an MP3 that libmp3lame (through libavcodec) encodes both load, a file that is no
// sound does not, and starting without an output device answers the playback text.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "mirvok-window/message_sound.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace mirvok::window {
namespace {

using namespace std::chrono_literals;

// Half a second of a 440 Hz tone as raw MPEG audio frames; false when the encoder is missing.
bool write_mp3(const std::filesystem::path& path) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    if (codec == nullptr) {
        return false;
    }
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    // The context is filled in before avcodec_open2, which checks these values against the
    // encoder. The sample format is planar, but with one channel the single plane data[0] holds
    // the whole signal.
    encoder->sample_rate = 22050;
    encoder->sample_fmt = AV_SAMPLE_FMT_S16P;
    encoder->bit_rate = 64000;
    av_channel_layout_default(&encoder->ch_layout, 1);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::ofstream out(path, std::ios::binary);
    bool ok = avcodec_open2(encoder, codec, nullptr) >= 0;
    const auto drain = [&] {
        // One frame sent in may give no packet or several, so this reads until the encoder has
        // nothing more to hand out. The packets go out back to back, as MPEG audio needs no
        // container.
        while (avcodec_receive_packet(encoder, packet) == 0) {
            out.write(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
    };
    std::int64_t written = 0;
    // The bound is 11025 samples but whole frames are written, so the loop overshoots: at 576
    // samples a frame it stops after 20 frames, with 11520 samples.
    while (ok && written < encoder->sample_rate / 2) {
        // These fields tell av_frame_get_buffer how much to allocate, and av_frame_unref clears
        // them at the end of each round, so they are set anew every time. frame_size is known only
        // once the encoder is open.
        frame->nb_samples = encoder->frame_size;
        frame->format = encoder->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
        for (int i = 0; ok && i < frame->nb_samples; ++i) {
            // The angle counts from the first sample of the tone, not of the frame, so the wave
            // runs on without a jump between frames.
            samples[i] = static_cast<std::int16_t>(
                8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(written + i) / 22050));
        }
        frame->pts = written;
        written += frame->nb_samples;
        ok = ok && avcodec_send_frame(encoder, frame) >= 0;
        drain();
        av_frame_unref(frame);
    }
    // A null frame ends the input. The encoder holds samples back, and without this call and the
    // drain after it the end of the tone would be lost.
    ok = ok && avcodec_send_frame(encoder, nullptr) >= 0;
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    return ok && out.good();
}

QMediaPlayer::MediaStatus settled_status(const std::filesystem::path& path) {
    auto player = open_sound_player(path);
    EXPECT_TRUE(player) << player.error();
    // A function with a return value cannot use ASSERT, so the failure is recorded above and
    // NoMedia is returned, which matches no status the test expects.
    if (!player) {
        return QMediaPlayer::NoMedia;
    }
    const auto settled = [&] {
        // No event loop runs in the test, so each poll handles the pending events itself, through
        // which the player's progress arrives.
        QCoreApplication::processEvents();
        const QMediaPlayer::MediaStatus status = (*player)->mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia ||
               (*player)->error() != QMediaPlayer::NoError;
    };
    EXPECT_TRUE(mirvok::testing::wait_until(settled, 30s));
    // A player error counts as InvalidMedia, so the caller sees one answer whichever way the
    // backend reports a bad file.
    return (*player)->error() != QMediaPlayer::NoError ? QMediaPlayer::InvalidMedia
                                                       : (*player)->mediaStatus();
}

TEST(MessageSoundPlayer, LoadsTheChimeAndAnMp3WithoutAnOutput) {
    mirvok::testing::TempDir dir;
    const auto chime = default_sound_file(dir.path());
    ASSERT_TRUE(chime) << chime.error();
    const std::filesystem::path mp3 = dir.path() / "tone.mp3";
    ASSERT_TRUE(write_mp3(mp3));
    ASSERT_TRUE(validate_sound_file(mp3));
    const std::filesystem::path words = dir.path() / "words.mp3";
    // The temporary stream closes at the end of this statement, so the words are on disk before
    // the player opens them.
    std::ofstream(words) << "these are words and no sound at all, many more than twelve";

    EXPECT_EQ(settled_status(*chime), QMediaPlayer::LoadedMedia);
    EXPECT_EQ(settled_status(mp3), QMediaPlayer::LoadedMedia);
    EXPECT_EQ(settled_status(words), QMediaPlayer::InvalidMedia);
}

TEST(MessageSoundPlayer, StartingNeedsAnOutputDevice) {
    mirvok::testing::TempDir dir;
    const auto chime = default_sound_file(dir.path());
    ASSERT_TRUE(chime);
    auto player = make_qt_sound_player();
    const auto started = player->start(*chime);
    // The expected answer depends on the machine: with no output device the start must fail with
    // the playback text, otherwise it must succeed.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), kSoundPlaybackFailedText);
    } else {
        EXPECT_TRUE(started) << started.error();
    }
    player->stop();
}

}  // namespace
}  // namespace mirvok::window
