// `build_word_preview`: the body text of a Word document (docx) for the preview pane. It reads
// "word/document.xml" (a root "document" in the transitional or strict WordprocessingML namespace,
// which fixes W for the rest) and walks its first "body" child in document order: only elements
// in W count, other nodes' descendants are still walked. "p" adds a line feed before every
// paragraph but the first met, "br" and "cr" a line feed, "tab" a tab (tab stops in paragraph
// properties too), "t" its first text child; all through `PreviewText`. A cut at 16,384 bytes
// succeeds with `truncated`; otherwise a body of only white space has nothing to show.
// Pure, any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace mirvok::window {

inline constexpr std::string_view kWordUnreadableText = "无法读取 Word 正文";
inline constexpr std::string_view kWordTooLargeText = "Word 正文超出预览大小，可另存后打开";
inline constexpr std::string_view kWordEmptyText = "Word 文件没有可预览的正文文字";

struct WordPreview {
    std::string text;  // at most 16,384 bytes, not trimmed
    bool truncated = false;
    bool operator==(const WordPreview&) const = default;
};

// The text, or the failure text.
using WordPreviewResult = std::variant<WordPreview, std::string>;

WordPreviewResult build_word_preview(std::span<const std::uint8_t> content);

}  // namespace mirvok::window
