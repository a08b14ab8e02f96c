// AMR narrow-band voice clips (the single-channel storage format of RFC 4867) as 8 kHz mono
// 16-bit WAV, which the browser plays.
//
// `amr_to_wav` needs the header "#!AMR\n", then decodes the frames in order, 160 samples each,
// behind a 44-byte WAV header whose two length fields are written at the end. Each frame's length
// follows from the frame type in its first byte (types 0 to 8, and 15 NO_DATA, which is that byte
// alone); another type or a frame cut by the end of the file is a bad frame, found before the
// decoder reads it. More than 30,000 frames (10 minutes) and a clip without frames are refused.
// The result is the WAV or one of the texts below. Pure, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kAmrUnreadableText = "无法读取 AMR 语音";
inline constexpr std::string_view kAmrTooLongText = "AMR 语音超过 10 分钟，可另存原文件";
inline constexpr std::string_view kAmrBadFrameText = "AMR 语音帧无效";
inline constexpr std::string_view kAmrEmptyText = "AMR 语音没有可播放内容";

inline constexpr std::size_t kMaxAmrFrames = 30'000;
inline constexpr std::size_t kAmrFrameSamples = 160;
inline constexpr std::size_t kWavHeaderBytes = 44;

// True when the bytes start with the storage format's header.
bool has_amr_header(std::span<const std::uint8_t> bytes);

expected<std::vector<std::uint8_t>, std::string_view> amr_to_wav(
    std::span<const std::uint8_t> bytes);

}  // namespace mirvok::window
