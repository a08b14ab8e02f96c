// Bounded decoding of images that arrive as outside bytes, before anything draws them.
//
// `EncodedImage` is the window's image value: a format tag, a copy of the encoded bytes and a
// 64-bit content id derived from those bytes. It is immutable and shared (`EncodedImageRef`).
//
// `decode_image_limited` accepts PNG, JPEG, GIF, WebP and BMP only, the format recognised from the
// content (the core's image signature check, then the image reader's content guess), never a
// name. The size comes from the header; more than 24,000,000 pixels is refused. A still is
// accepted without decoding a pixel (refused when only animations are wanted). A GIF is always
// an animation; a WebP is one when its header says so. An animation passes when its canvas is
// within min(budget, 4,000,000) pixels, it has at most 200 frames, every frame decodes and
// frames × canvas pixels stay within the budget; each frame is dropped once decoded.
//
// `decode_image_for_display` makes the small picture a card or a preview draws: at most
// 26,214,400 bytes; with animations allowed a GIF or WebP of at most 1 MiB that passes the
// limited decoder with a budget of 2,000,000 (animations only) stays as it is; otherwise a still
// of at most 24,000,000 pixels (a GIF's first frame) is fitted into a square of `side` pixels,
// enlarged or reduced, each side rounded half away from zero and at least 1, and encoded as PNG.
//
// `check_clipboard_image` checks a pasted image's encoded bytes against its clipboard format tag:
// only PNG, JPEG, WebP, GIF and BMP, never empty; up to 25 MiB it must pass the limited decoder
// with the still budget and goes under the tag's extension; a larger BMP of at most 96,004,096
// bytes (the bitmaps other programs put there) is read as a BMP and converted to a PNG of at most
// 25 MiB, sent as "png"; anything else larger is refused.
// Every routine here keeps no state and runs on any thread.
#pragma once

#include <QByteArray>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::window {

enum class ImageFormat : std::uint8_t { Png, Jpeg, WebP, Gif, Svg, Bmp, Tiff };

class EncodedImage {
  public:
    EncodedImage(ImageFormat format, QByteArray bytes);

    ImageFormat format() const { return format_; }
    const QByteArray& bytes() const { return bytes_; }
    std::uint64_t content_id() const { return content_id_; }

  private:
    ImageFormat format_;
    QByteArray bytes_;
    std::uint64_t content_id_;
};

using EncodedImageRef = std::shared_ptr<const EncodedImage>;

inline constexpr std::uint64_t kMaxImagePixels = 24'000'000;
inline constexpr std::uint64_t kMaxAnimationCanvasPixels = 4'000'000;
inline constexpr std::uint64_t kMaxAnimationFrames = 200;
// The budget of pictures shown at full size: captchas, received images, backgrounds.
inline constexpr std::uint64_t kStillPixelBudget = 16'000'000;

inline constexpr std::size_t kMaxDisplayImageBytes = 26'214'400;
inline constexpr std::size_t kMaxKeptAnimationBytes = 1'048'576;
inline constexpr std::uint64_t kKeptAnimationPixelBudget = 2'000'000;

// The largest size of the same aspect ratio within a square of `side`, enlarged or reduced, each
// side rounded half away from zero and at least 1.
QSize fitted_into_square(QSize size, int side);

// Null when the bytes are refused.
EncodedImageRef decode_image_limited(std::span<const std::uint8_t> bytes,
                                     std::uint64_t pixel_budget, bool animations_only);

EncodedImageRef decode_image_for_display(std::span<const std::uint8_t> bytes, std::uint32_t side,
                                         bool allow_animation);

// The format recognised from the content, when it is one of the five accepted ones.
std::optional<ImageFormat> recognised_image_format(std::span<const std::uint8_t> bytes);
// Whether the format is recognised and the header's size can be read (a picture that the limits
// may still refuse).
bool has_readable_image_size(std::span<const std::uint8_t> bytes);
// A WebP's animation flag from its decoder; none when the decoder cannot open the bytes.
std::optional<bool> webp_is_animated(std::span<const std::uint8_t> bytes);

inline constexpr std::size_t kMaxClipboardImageBytes = 26'214'400;
inline constexpr std::size_t kMaxClipboardBitmapBytes = 96'004'096;

inline constexpr std::string_view kClipboardFormatText = "剪贴板图片格式不受支持";
inline constexpr std::string_view kClipboardEmptyText = "剪贴板图片为空";
inline constexpr std::string_view kClipboardUnreadableText = "无法预览剪贴板图片";
inline constexpr std::string_view kClipboardTooLargeText = "剪贴板图片必须在 25 MiB 以内";
inline constexpr std::string_view kClipboardBitmapHeaderText = "无法识别剪贴板位图";
inline constexpr std::string_view kClipboardBitmapPixelsText = "剪贴板图片分辨率超出预览范围";
inline constexpr std::string_view kClipboardBitmapDecodeText = "无法读取剪贴板位图";
inline constexpr std::string_view kClipboardBitmapEncodeText = "无法转换剪贴板位图";
inline constexpr std::string_view kClipboardConvertedTooLargeText =
    "转换后的剪贴板图片仍超过 25 MiB";

struct CheckedClipboardImage {
    std::string_view extension;  // "png", "jpg", "webp", "gif" or "bmp"
    EncodedImageRef image;
};

// The bytes are released when the check ends, whatever its outcome.
expected<CheckedClipboardImage, std::string> check_clipboard_image(QByteArray bytes,
                                                                   ImageFormat tag);

}  // namespace mirvok::window
