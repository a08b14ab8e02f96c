// `prepare_media_page`: one received media item as the `MediaPage` a player loads.
//
// The container is recognised from the first bytes (`sniff_media_extension`; a voice clip may be
// Ogg, WAV, MP3, ADTS AAC, WebM or MP4, anything else only WebM or MP4) and named by its MIME type
// (`media_mime_type`). A voice clip that starts with the AMR header is converted to WAV (amr_wav),
// and a WAV voice clip gets its waveform. Content types 12 and 13 are Lottie animations: at most
// 1 MiB of one JSON value (read with the desktop program's depth-limited reader) whose "w" and "h"
// are plain integers from 1 to 2048 and whose "layers" hold 1 to 128 elements, embedded in the
// animation page as compact JSON with "<" and ">" escaped. Content type 5 is a video (its page
// honours the start position); any other type is shown on the video page from the start.
// Pure, any thread; the input bytes are shared, never copied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "mirvok-window/playback/media_content.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::uint16_t kVoiceContentType = 4;
inline constexpr std::uint16_t kVideoContentType = 5;

inline constexpr std::string_view kUnsupportedContainerText =
    "此媒体容器暂不支持播放，可另存原文件";
inline constexpr std::string_view kLottieTooLargeText = "Lottie 动画超过 1 MB";
inline constexpr std::string_view kLottieUnreadableText = "无法读取 Lottie 动画";
inline constexpr std::string_view kLottieSizeText = "Lottie 动画尺寸无效";
inline constexpr std::string_view kLottieLayersText = "Lottie 动画图层无效";

inline constexpr std::size_t kMaxLottieBytes = 1'048'576;

// Where playback starts; zero for the start.
struct MediaStart {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const MediaStart&) const = default;
};

std::optional<std::string_view> sniff_media_extension(std::uint16_t content_type,
                                                      std::span<const std::uint8_t> bytes);

std::optional<std::string_view> media_mime_type(std::uint16_t content_type,
                                                std::string_view extension);

// The animation's compact JSON with angle brackets escaped, or the failure text.
expected<std::string, std::string_view> checked_lottie_json(std::span<const std::uint8_t> bytes);

expected<MediaPage, std::string_view> prepare_media_page(std::uint16_t content_type,
                                                         MediaBytes bytes, MediaStart start);

}  // namespace mirvok::window
