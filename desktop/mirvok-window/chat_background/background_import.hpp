// A picture file turned into a conversation's own background: read whole (at most 10 MiB, a
// regular file opened without blocking), its format taken from the content alone, its size read
// before any pixel and refused above 24,000,000 pixels, decoded, scaled with averaging so that it
// just fits 1,600 × 1,600 (small pictures are enlarged), and encoded as an 8-bit-per-channel PNG.
// Each failure has its own text, in the order of the steps. The chosen file is only read. Runs
// on any thread and keeps no state.
#pragma once

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr int kMaxBackgroundSide = 1600;
inline constexpr std::uint64_t kMaxBackgroundSourcePixels = 24'000'000;

inline constexpr std::string_view kBackgroundUnreadableText = "无法读取此图片";
inline constexpr std::string_view kBackgroundUnknownFormatText = "无法识别图片格式";
inline constexpr std::string_view kBackgroundNoSizeText = "无法读取图片尺寸";
inline constexpr std::string_view kBackgroundTooManyPixelsText = "图片像素不能超过 2400 万";
inline constexpr std::string_view kBackgroundUndecodableText = "无法解码此图片";
inline constexpr std::string_view kBackgroundNotSavedText = "无法保存背景图片";

// The size a picture is stored at: the largest that fits 1,600 × 1,600 keeping the aspect
// ratio, each side rounded and at least 1.
QSize fitted_background_size(QSize source);

expected<QByteArray, std::string> import_chat_background_image(const std::filesystem::path& path);

}  // namespace mirvok::window
