// `render_pdf_preview`: one page of a received PDF as a picture for the preview pane. The document
// is loaded by Qt PDF from a buffer over the caller's bytes (nothing is copied or written to disk)
// and dropped before the call returns, so no document outlives its task. The page is rendered on
// white with its longer side at 1,600 pixels (each side rounded half away from zero and kept
// within 1..1,600), encoded as PNG (one grey channel when the page is grey), kept to at most
// 16,777,216 bytes and passed through the limited image decoder with a budget of 16,000,000
// pixels. A document that does not load (damaged, protected by a password) or an index that is no
// page of it gives "无法预览此 PDF，可另存后打开"; a picture the decoder refuses gives
// "无法显示 PDF 页面". Any thread, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "mirvok-window/image_decoding.hpp"

namespace mirvok::window {

inline constexpr std::uint32_t kPdfPageSide = 1'600;
inline constexpr std::size_t kMaxPdfPageBytes = 16'777'216;
inline constexpr std::uint64_t kPdfPagePixelBudget = 16'000'000;
inline constexpr std::string_view kPdfUnreadableText = "无法预览此 PDF，可另存后打开";
inline constexpr std::string_view kPdfPageUndisplayableText = "无法显示 PDF 页面";

struct PdfPagePreview {
    EncodedImageRef image;
    std::uint32_t page_count = 0;
    std::uint32_t page_index = 0;
};

// The page, or the failure text.
using PdfPreviewResult = std::variant<PdfPagePreview, std::string>;

// `page_index` is read as an unsigned index: -1 is 4,294,967,295.
PdfPreviewResult render_pdf_preview(std::span<const std::uint8_t> content, std::int32_t page_index);

// The pixel size of a page of that size in points: the longer side at 1,600, a NaN side 0.
struct PdfRenderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PdfRenderSize&) const = default;
};
PdfRenderSize pdf_render_size(float width, float height);

}  // namespace mirvok::window
