/*
 * Turns received bytes into pictures by trying decoders in order and reporting the outcome as a
 * value. Download previews end as one of three variants, which `download_preview_state` maps to a
 * cache state. Full-size originals must pass the limited decoder before a display copy is
 * attempted.
 */
#include "mirvok-window/media/decode_jobs.hpp"

#include "mirvok-core/media/video_frame.hpp"

namespace mirvok::window {

DownloadPreview load_download_preview(const Bytes& bytes) {
    if (EncodedImageRef image = decode_image_for_display(bytes, kDownloadPreviewSide, true)) {
        return image;
    }
    // Reached only when the bytes are no displayable image. A frame that is extracted but then
    // refused by the limited decoder also ends as `monostate`.
    if (auto frame = core::media::extract_video_first_frame(bytes)) {
        if (EncodedImageRef image = decode_image_limited(frame->image, kStillPixelBudget, false)) {
            return VideoFramePreview{std::move(frame->duration), std::move(image)};
        }
    }
    return std::monostate{};
}

ReceivedImagePreview load_received_image_preview(const Bytes& bytes) {
    ReceivedImagePreview result;
    result.validated = validate_received_image(bytes);
    if (!result.validated) {
        // A null `validated` with `failed` false means the size could be read but the limited
        // decoder gave no image; callers must check both fields.
        result.failed = !has_readable_image_size(bytes);
        return result;
    }
    const auto display_copy = [&] {
        result.display = decode_image_for_display(bytes, kReceivedDisplaySide, false);
        // Too large for a display copy is no fault of the original.
        result.failed = !result.display && bytes.size() <= kMaxDisplayImageBytes;
    };
    switch (result.validated->format()) {
        case ImageFormat::Png:
        case ImageFormat::Jpeg:
        case ImageFormat::Bmp:
            display_copy();
            break;
        case ImageFormat::WebP:
            // Three outcomes: no answer marks the original as failed, a still gets a display copy,
            // and an animated one stays valid with `display` null.
            if (const std::optional<bool> animated = webp_is_animated(bytes); !animated) {
                result.failed = true;
            } else if (!*animated) {
                display_copy();
            }
            break;
        case ImageFormat::Gif:
        case ImageFormat::Svg:
        case ImageFormat::Tiff:
            break;
    }
    if (result.failed) {
        result.display.reset();
    }
    return result;
}

EncodedImageRef validate_received_image(const Bytes& bytes) {
    return decode_image_limited(bytes, kStillPixelBudget, false);
}

// Taken by value so that the image and duration can be moved out.
MediaState download_preview_state(DownloadPreview preview) {
    if (auto* image = std::get_if<EncodedImageRef>(&preview)) {
        return media_states::Preview{std::move(*image)};
    }
    if (auto* frame = std::get_if<VideoFramePreview>(&preview)) {
        return media_states::VideoFrame{std::move(frame->duration), std::move(frame->image)};
    }
    return media_states::Unsupported{};
}

}  // namespace mirvok::window
