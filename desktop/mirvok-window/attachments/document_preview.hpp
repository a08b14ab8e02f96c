// The document road of the file preview: which reader a file goes to, the reader's run on the
// background executor and its completion.
//
// The choice looks at the whole content first: a PDF by its "%PDF-" signature, whatever its name;
// then the extension (ASCII case-insensitive): "docx", "pptx", "csv" (comma), "tsv" (tab); every
// other file goes to the workbook reader.
//
// `start_document_preview` does nothing without a preview, without its content or while a render
// runs (a second ask is dropped, not queued). Otherwise it places a fresh render token, shows the
// reader's progress text and runs `document_preview_task` with a shared reference to the bytes.
// `apply_document_preview` acts only while the open preview holds that very token: it clears it,
// and a failure changes only the status, a page or a grid replaces the shown one with
// "{bytes} 字节", a Word body the preview's text with "{bytes} 字节 · 正文预览" (or "· 显示前 16 KB
// 正文" when cut), a slide the shown slide with "{bytes} 字节 · 文字预览" (or "· 显示前 16 KB
// 文字"). UI thread, except `document_preview_task`, which runs on any thread.
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mirvok-window/media/file_preview.hpp"
#include "mirvok-window/pdf_preview/pdf_preview.hpp"
#include "mirvok-window/presentation_preview/presentation_preview.hpp"
#include "mirvok-window/spreadsheet_preview/sheet_preview.hpp"
#include "mirvok-window/word_preview/word_preview.hpp"

namespace mirvok::window {

class WindowServices;

enum class DocumentReader : std::uint8_t { Pdf, Word, PowerPoint, DelimitedText, Workbook };

struct DocumentChoice {
    DocumentReader reader = DocumentReader::Workbook;
    char delimiter = ',';  // for delimited text
    bool operator==(const DocumentChoice&) const = default;
};

DocumentChoice choose_document_reader(const Bytes& content, std::string_view file_name);
// "正在渲染 PDF…", "正在读取 Word 正文…", "正在读取幻灯片…" or "正在读取工作表…".
std::string_view document_progress_text(DocumentReader reader);

struct DocumentRequest {
    std::string file_name;
    SharedBytes content;
    std::uint32_t index = 0;  // the page, slide or sheet
    DocumentChoice choice;
};

// A failure text, a page, a grid, a Word body or a slide.
using DocumentPreviewResult =
    std::variant<std::string, PdfPagePreview, SheetPreview, WordPreview, SlidePreview>;

DocumentPreviewResult document_preview_task(const DocumentRequest& request);

// True when a render started.
bool start_document_preview(std::optional<FilePreview>& preview, QObject& tasks,
                            WindowServices& services, std::uint32_t index);
// True when the result was taken.
bool apply_document_preview(std::optional<FilePreview>& preview, const MediaTokenRef& token,
                            DocumentPreviewResult result);

}  // namespace mirvok::window
