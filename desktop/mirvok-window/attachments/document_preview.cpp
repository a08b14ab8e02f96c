/*
 * Renders an opened document in the background and puts the outcome into the preview that asked
 * for it. The start picks a reader, packs what the work needs into a request and marks the preview
 * with a token. The task turns the request into a single variant, and the completion stores its
 * content in the matching field of the preview. The token links the two halves, so a result that
 * comes after the preview was closed or replaced finds no match and is dropped.
 */
#include "mirvok-window/attachments/document_preview.hpp"

#include "mirvok-window/spreadsheet_preview/csv_preview.hpp"
#include "mirvok-window/spreadsheet_preview/excel_preview.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {
namespace {

// A reader's content or failure text as the task's outcome.
template <class Content>
DocumentPreviewResult reader_outcome(std::variant<Content, std::string> result) {
    // In each reader's variant the string is the failure, so it becomes the string alternative of
    // the wider result; anything else is content and is moved on.
    if (auto* failure = std::get_if<std::string>(&result)) {
        return std::move(*failure);
    }
    return std::get<Content>(std::move(result));
}

}  // namespace

DocumentChoice choose_document_reader(const Bytes& content, std::string_view file_name) {
    // Comes before the extension test, so a PDF named "table.csv" still reaches the PDF reader.
    if (is_pdf_content(content)) {
        return {DocumentReader::Pdf};
    }
    const std::string extension = lower_extension(file_name);
    if (extension == "docx") {
        return {DocumentReader::Word};
    }
    if (extension == "pptx") {
        return {DocumentReader::PowerPoint};
    }
    if (extension == "csv") {
        return {DocumentReader::DelimitedText, ','};
    }
    if (extension == "tsv") {
        return {DocumentReader::DelimitedText, '\t'};
    }
    return {DocumentReader::Workbook};
}

std::string_view document_progress_text(DocumentReader reader) {
    switch (reader) {
        case DocumentReader::Pdf:
            return "正在渲染 PDF…";
        case DocumentReader::Word:
            return "正在读取 Word 正文…";
        case DocumentReader::PowerPoint:
            return "正在读取幻灯片…";
        case DocumentReader::DelimitedText:
        case DocumentReader::Workbook:
            // Both grid readers share the text after the switch.
            break;
    }
    return "正在读取工作表…";
}

DocumentPreviewResult document_preview_task(const DocumentRequest& request) {
    // Dereferenced unchecked: a request must carry content, which `start_document_preview` makes
    // sure of before it builds one.
    const Bytes& content = *request.content;
    switch (request.choice.reader) {
        case DocumentReader::Pdf:
            return reader_outcome(
                render_pdf_preview(content, static_cast<std::int32_t>(request.index)));
        case DocumentReader::DelimitedText:
            return reader_outcome(
                build_csv_preview(content, request.file_name, request.choice.delimiter));
        case DocumentReader::Word:
            return reader_outcome(build_word_preview(content));
        case DocumentReader::PowerPoint:
            return reader_outcome(
                build_powerpoint_preview(content, static_cast<std::int32_t>(request.index)));
        case DocumentReader::Workbook:
            break;
    }
    return reader_outcome(build_excel_preview(content, static_cast<std::int32_t>(request.index)));
}

bool start_document_preview(std::optional<FilePreview>& preview, QObject& tasks,
                            WindowServices& services, std::uint32_t index) {
    if (!preview || !preview->content || preview->render_token) {
        return false;
    }
    // The token's identity is its address. The copy held by the completion keeps it allocated, so
    // a later token cannot get the same address and be mistaken for it.
    const MediaTokenRef token = std::make_shared<const MediaToken>();
    // The request shares ownership of the bytes and copies the name, so the work can go on after
    // the preview is closed.
    DocumentRequest request{preview->file_name, preview->content, index,
                            choose_document_reader(*preview->content, preview->file_name)};
    preview->render_token = token;
    preview->status = document_progress_text(request.choice.reader);
    services.request_render();
    // The work captures the request alone and never touches the preview. The completion holds
    // references to the optional and the services, which must both outlive the pending task; the
    // optional itself may be emptied or refilled meanwhile.
    run_window_task(
        tasks, [request = std::move(request)] { return document_preview_task(request); },
        [&preview, &services, token](DocumentPreviewResult result) {
            if (apply_document_preview(preview, token, std::move(result))) {
                services.request_render();
            }
        });
    return true;
}

bool apply_document_preview(std::optional<FilePreview>& preview, const MediaTokenRef& token,
                            DocumentPreviewResult result) {
    // The test for a missing token also keeps a null `token` from matching a preview that is not
    // rendering.
    if (!preview || !preview->render_token || preview->render_token != token) {
        return false;
    }
    // Released before the result is looked at, so a failure also leaves the preview ready for
    // another start.
    preview->render_token.reset();
    if (auto* failure = std::get_if<std::string>(&result)) {
        preview->status = std::move(*failure);
        return true;
    }
    // Counts the whole file, not the text shown: a cut Word file of 50000 bytes ends as "50000 字节
    // · 显示前 16 KB 正文".
    preview->status = std::to_string(preview->content ? preview->content->size() : 0) + " 字节";
    if (auto* page = std::get_if<PdfPagePreview>(&result)) {
        preview->pdf_page = std::move(*page);
    } else if (auto* body = std::get_if<WordPreview>(&result)) {
        preview->status += body->truncated ? " · 显示前 16 KB 正文" : " · 正文预览";
        preview->text = std::move(body->text);
    } else if (auto* slide = std::get_if<SlidePreview>(&result)) {
        preview->status += slide->truncated ? " · 显示前 16 KB 文字" : " · 文字预览";
        preview->slide = std::move(*slide);
    } else {
        // The failure has returned and three alternatives are ruled out, so the grid is the one
        // left and `std::get` cannot throw.
        preview->spreadsheet = std::get<SheetPreview>(std::move(result));
    }
    return true;
}

}  // namespace mirvok::window
