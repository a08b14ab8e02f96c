// Putting a picture on the clipboard, and the bounded decode of its pixels that the viewer shares.
// `decode_image_pixels` reads the pixels only of bytes that `decode_image_limited` accepts with the
// still budget (the check the picture was shown under), through the reader with the process's
// allocation limit. `clipboard_image_data` makes one entry set: "image/png" (the own bytes of a
// PNG, else the pixels re-encoded), "image/bmp" (a 32-bit BMP file) and, for a JPEG or a GIF, its
// own bytes as "image/jpeg" or "image/gif". `copy_previewed_image` copies the preview's picture
// (the full-size one for images and animated images) and says so in its status line. UI thread.
#pragma once

#include <QImage>
#include <QMimeData>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-window/image_decoding.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

class MediaFeature;
class WindowServices;

inline constexpr std::string_view kCopyUnreadableText = "无法读取待复制的图片";
inline constexpr std::string_view kCopyConvertText = "无法转换待复制的图片";
inline constexpr std::string_view kCopyWriteText = "无法写入图片到剪贴板，请重试";
inline constexpr std::string_view kImageCopiedText = "已复制图片";

// The first frame's pixels; none when the bytes are refused or do not decode.
std::optional<QImage> decode_image_pixels(const EncodedImage& image);

// A 32-bit BMP file of `image` (bottom-up rows, blue-green-red-alpha); empty for a null image.
QByteArray bmp32_file(const QImage& image);

expected<std::unique_ptr<QMimeData>, std::string> clipboard_image_data(const EncodedImage& image);
// None on success, else the text to show.
std::optional<std::string> copy_image_to_clipboard(const EncodedImage& image);

void copy_previewed_image(MediaFeature& media, WindowServices& services);

}  // namespace mirvok::window
