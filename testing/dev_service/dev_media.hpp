// The media of the seeded gallery conversation, made when a fresh world is seeded and kept among
// its files: the lake picture (a PNG) with its 640-pixel preview, an animated GIF, two 3-second
// MP4s (one with a cover picture), a small PDF, a plain-text plan, a Lottie sticker, and text
// bytes under an image's name and its preview's. The pictures are PNGs whatever their names say, so
// the service needs no image library; the window tells formats from content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/dev_service/dev_world.hpp"

namespace mirvok::dev {

inline constexpr const char* kLakePicture = "file/preview/chat/dev/lake.png";
inline constexpr const char* kLakePreview = "file/preview/chat/dev/lake.png_t640.jpg";
inline constexpr const char* kGalleryGif = "file/preview/chat/dev/waves.gif";
inline constexpr const char* kGalleryVideo = "file/preview/chat/dev/shore.mp4";
inline constexpr const char* kGalleryCover = "file/preview/chat/dev/shore_cover.jpg";
inline constexpr const char* kGalleryBareVideo = "file/preview/chat/dev/boat.mp4";
inline constexpr const char* kGalleryPdf = "file/preview/chat/dev/route.pdf";
inline constexpr const char* kGalleryTextImage = "file/preview/chat/dev/notes.png";
inline constexpr const char* kGalleryTextPreview = "file/preview/chat/dev/notes.png_t640.jpg";
inline constexpr const char* kGalleryPlan = "file/preview/chat/dev/plan.txt";
inline constexpr const char* kGallerySticker = "file/preview/chat/dev/wave.json";
// A large photo (a 4000 x 3000 JPEG, with its 640-pixel preview) for the image viewer, in 王芳's
// one-to-one history with 赵磊, beside a bot image card over it.
inline constexpr const char* kHarbourPhoto = "file/preview/chat/dev/harbour.jpg";
inline constexpr const char* kHarbourPreview = "file/preview/chat/dev/harbour.jpg_t640.jpg";
inline constexpr int kHarbourWidth = 4000;
inline constexpr int kHarbourHeight = 3000;
// A file of a few hundred KiB under a Chinese name, just before the plain photo in that history,
// for the save of a file message.
inline constexpr const char* kHarbourReport = "file/preview/chat/dev/harbour-report.pdf";
inline constexpr const char* kHarbourReportName = "港口季度报告.pdf";
inline constexpr std::size_t kHarbourReportSize = 320 * 1024;

// Two 2-second voice clips of the same tone for the one-to-one gallery, newest last: a WAV and
// an AMR-NB file (12.2 kbit/s frames of opencore-amrnb's encoder after the "#!AMR\n" header); the
// AMR one's message carries a waveform.
inline constexpr const char* kGalleryVoiceWav = "file/preview/chat/dev/hello.wav";
inline constexpr const char* kGalleryVoiceAmr = "file/preview/chat/dev/hello.amr";

// What plays in the media player window, in 王芳's one-to-one history with 孙悦, older than every
// other conversation of theirs: an H.264 MP4 through libx264 with its cover, a VP8 WebM through
// libvpx (it plays, but the inline preview takes MP4s only) and a Lottie sticker of one layer.
inline constexpr const char* kPlayerVideo = "file/preview/chat/dev/tide.mp4";
inline constexpr const char* kPlayerVideoCover = "file/preview/chat/dev/tide_cover.jpg";
inline constexpr const char* kPlayerWebm = "file/preview/chat/dev/tide.webm";
inline constexpr const char* kPlayerSticker = "file/preview/chat/dev/hello.json";
inline constexpr int kPlayerVideoWidth = 320;
inline constexpr int kPlayerVideoHeight = 192;

struct DevMediaFile {
    std::string path;
    DevWorld::File file;
};

// Every file above, made at the first call of a process (the videos through a private scratch
// folder, removed after) and the same bytes after: each world seeded keeps its own copy.
const std::vector<DevMediaFile>& dev_media();

// 8 kHz mono 16-bit samples of a 440 Hz tone, `seconds` long.
std::vector<std::int16_t> voice_tone(int seconds);
std::string wav_clip(const std::vector<std::int16_t>& samples);
std::string amr_clip(const std::vector<std::int16_t>& samples);

// A sunset gradient (red 200-250, green 90-170, blue 60) as a baseline JPEG of FFmpeg's own
// encoder; empty when it cannot write one.
std::string sunset_jpeg(int width, int height);

// The report's bytes: a PDF header, then the same pseudo-random filler on every call.
std::string harbour_report();

}  // namespace mirvok::dev
