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
// Every routine here keeps no state and runs on any thread.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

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

}  // namespace mirvok::window
