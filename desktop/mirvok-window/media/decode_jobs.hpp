// The background decodes of received media, each on its own shared copy of the bytes; their
// results go back to the UI thread by value. Any thread, no state.
//
// `load_download_preview`: the picture of a downloaded card preview, fitted to 640 pixels with a
// small animation kept, else the first frame of an MP4 (checked by the limited decoder), else
// nothing. `load_received_image_preview`: a full-size original validated by the limited decoder
// (budget 16,000,000) with a PNG display copy fitted to 800 pixels for PNG, JPEG, BMP and still
// WebP. It is invalid when its format or size cannot be read, when a WebP decoder cannot open
// it, or when a display copy cannot be made of bytes small enough for one; an original over the
// display limit stays valid without a copy. `validate_received_image`: the limited decoder alone.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "mirvok-window/image_decoding.hpp"
#include "mirvok-window/media/media_cache.hpp"

namespace mirvok::window {

inline constexpr std::uint32_t kDownloadPreviewSide = 640;
inline constexpr std::uint32_t kReceivedDisplaySide = 800;

struct VideoFramePreview {
    std::optional<std::string> duration;
    EncodedImageRef image;
};
using DownloadPreview = std::variant<std::monostate, EncodedImageRef, VideoFramePreview>;

struct ReceivedImagePreview {
    EncodedImageRef validated;
    EncodedImageRef display;
    bool failed = false;
};

DownloadPreview load_download_preview(const Bytes& bytes);
ReceivedImagePreview load_received_image_preview(const Bytes& bytes);
EncodedImageRef validate_received_image(const Bytes& bytes);

// The cache state a download preview becomes: Preview, VideoFrame or Unsupported.
MediaState download_preview_state(DownloadPreview preview);

}  // namespace mirvok::window
