// Loading a picture the user chose for an avatar, before the crop window shows it: a regular
// file opened without blocking (a FIFO or device is an open failure), at most 20 MiB, PNG or
// JPEG by its content, at most 8,192 px a side and 32,000,000 pixels, its size checked before any
// pixel is decoded, turned upright by its EXIF orientation and scaled with fast sampling to just
// fit 1,200 × 1,200 (small pictures are enlarged). Each failure has its own text, in the order of
// the steps. Runs on any thread and keeps no state.
#pragma once

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::size_t kMaxAvatarFileBytes = 20'971'520;
inline constexpr int kMaxAvatarSourceSide = 8192;
inline constexpr std::uint64_t kMaxAvatarDecoderBytes = 201'326'592;
inline constexpr std::uint64_t kMaxAvatarSourcePixels = 32'000'000;
inline constexpr int kAvatarWorkingSide = 1200;

inline constexpr std::string_view kAvatarOpenFailedText = "无法打开图片";
inline constexpr std::string_view kAvatarMetadataFailedText = "无法读取图片信息";
inline constexpr std::string_view kAvatarTooLargeText = "请选择小于 20 MB 的图片";
inline constexpr std::string_view kAvatarFormatUnreadableText = "无法读取图片格式";
inline constexpr std::string_view kAvatarWrongFormatText = "请选择 PNG 或 JPEG 图片";
inline constexpr std::string_view kAvatarDecoderRefusedText = "无法解码图片或图片尺寸过大";
inline constexpr std::string_view kAvatarTooManyPixelsText = "图片分辨率过高";
inline constexpr std::string_view kAvatarUndecodableText = "无法读取图片";
inline constexpr std::string_view kAvatarEncodeFailedText = "无法生成头像图片";

// The upright, scaled picture the crop cuts from, and the copy decoded from its PNG that the
// crop window draws; both implicitly shared and never changed.
struct LoadedAvatarImage {
    QImage picture;
    QImage display;
};

// The PNG file image of a picture; "无法生成头像图片" when the encoder fails.
expected<QByteArray, std::string> encode_png_bytes(const QImage& picture);

expected<LoadedAvatarImage, std::string> load_avatar_image(const std::filesystem::path& path);

}  // namespace mirvok::window
