// `build_powerpoint_preview`: the text of one slide of a presentation (pptx) for the preview pane,
// found the way the deck orders its slides, never by file name. "ppt/presentation.xml" (root
// "presentation" in either PresentationML namespace: P, and R the office-document relationships
// namespace of that family) must have a "sldIdLst"; its slide entries are `collect_slide_ids`.
// The n-th entry's R "id" is looked up in "ppt/_rels/presentation.xml.rels": the first
// "Relationship" (package relationships namespace) whose attributes, matched by local name with
// the first of a name deciding, have that "Id", a "Type" of either family's relationships
// namespace + "/slide", and no "TargetMode" or exactly "Internal". Its "Target" is
// "slides/NAME" or "/ppt/slides/NAME" with NAME ending ".xml" and holding none of / ? \ #. The
// slide part's root "sld" in either family (decided on its own) fixes D, the DrawingML namespace:
// "p" adds a line feed after some text, "br" a line feed, "t" its first text child, through
// `PreviewText`. An empty text succeeds. The index is an i32 read as u32: -1 is out of range.
// Pure, any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirvok-window/ooxml_package/package_xml.hpp"

namespace mirvok::window {

inline constexpr std::string_view kSlideUnreadableText = "无法读取 PowerPoint 幻灯片";
inline constexpr std::string_view kSlideTooLargeText = "演示文稿内容超出预览大小，可另存后打开";
inline constexpr std::string_view kSlideMissingText = "未找到指定的幻灯片";

struct SlidePreview {
    std::string text;  // at most 16,384 bytes; may be empty
    std::uint32_t slide_count = 0;
    std::uint32_t slide_index = 0;
    bool truncated = false;
    bool operator==(const SlidePreview&) const = default;
};

// The slide, or the failure text.
using SlidePreviewResult = std::variant<SlidePreview, std::string>;

SlidePreviewResult build_powerpoint_preview(std::span<const std::uint8_t> content,
                                            std::int32_t slide_index);

// Every element of the tree, in document order, whose local name is "sldId" and whose namespace
// is `ns`.
std::vector<std::uint32_t> collect_slide_ids(const XmlDocument& tree, std::string_view ns);

}  // namespace mirvok::window
