// The still that stands for an MP4 in its card: the first decoded frame, scaled so that its longer
// side is 320 pixels and encoded as JPEG (at most 2 MiB), with the video's length as a label.
// Only bytes of 8 to 26,214,400 with "ftyp" at byte 4 are read. FFmpeg reads them where they are,
// the caller's shared read-only bytes: no copy is written and the demuxer may open no file or
// other input of its own. Failures give none and are not reported. It blocks while FFmpeg
// decodes: background threads only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirvok::core::media {

inline constexpr std::size_t kMaxVideoBytes = 26'214'400;
inline constexpr int kVideoFrameSide = 320;

struct VideoFirstFrame {
    std::vector<std::uint8_t> image;      // JPEG
    std::optional<std::string> duration;  // "m:ss", for 1 to 86,399 seconds
};

// Whether the bytes can be an MP4 that a video card reads: the size bounds and "ftyp" at byte 4.
bool is_mp4_candidate(std::span<const std::uint8_t> bytes);

std::optional<VideoFirstFrame> extract_video_first_frame(std::span<const std::uint8_t> bytes);

// Minutes without a bound, a colon, the rest of the seconds as two digits: 75 gives "1:15".
std::string format_video_duration(std::uint64_t seconds);
// The label of a length in 100-nanosecond ticks, a part second counting as a whole one; none
// below one second or from 86,400 seconds on.
std::optional<std::string> video_duration_label(std::int64_t ticks);

}  // namespace mirvok::core::media
