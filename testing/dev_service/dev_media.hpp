// The media of the seeded gallery conversation, made when a fresh world is seeded and kept among
// its files: the lake picture (a PNG) with its 640-pixel preview, an animated GIF, two 3-second
// MP4s (one with a cover picture), a small PDF, a plain-text plan, a Lottie sticker, and text
// bytes under an image's name and its preview's. The pictures are PNGs whatever their names say, so
// the service needs no image library; the window tells formats from content.
#pragma once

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

struct DevMediaFile {
    std::string path;
    DevWorld::File file;
};

// Every file above; the videos are written through a private scratch folder, removed after.
std::vector<DevMediaFile> make_dev_media();

}  // namespace mirvok::dev
