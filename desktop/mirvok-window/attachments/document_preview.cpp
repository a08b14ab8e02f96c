#include "mirvok-window/attachments/document_preview.hpp"

#include "mirvok-window/spreadsheet_preview/csv_preview.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

DocumentChoice choose_document_reader(const Bytes& content, std::string_view file_name) {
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
            break;
    }
    return "正在读取工作表…";
}

DocumentPreviewResult document_preview_task(const DocumentRequest& request) {
    const Bytes& content = *request.content;
    switch (request.choice.reader) {
        case DocumentReader::Pdf: {
            PdfPreviewResult page =
                render_pdf_preview(content, static_cast<std::int32_t>(request.index));
            if (auto* failure = std::get_if<std::string>(&page)) {
                return std::move(*failure);
            }
            return std::get<PdfPagePreview>(std::move(page));
        }
        case DocumentReader::DelimitedText: {
            CsvPreviewResult sheet =
                build_csv_preview(content, request.file_name, request.choice.delimiter);
            if (auto* failure = std::get_if<std::string>(&sheet)) {
                return std::move(*failure);
            }
            return std::get<SheetPreview>(std::move(sheet));
        }
        // These readers are not part of the program yet: their files read as unreadable.
        case DocumentReader::Word:
            return std::string("无法读取 Word 正文");
        case DocumentReader::PowerPoint:
            return std::string("无法读取 PowerPoint 幻灯片");
        case DocumentReader::Workbook:
            break;
    }
    return std::string("无法读取 Excel 文件");
}

bool start_document_preview(std::optional<FilePreview>& preview, QObject& tasks,
                            WindowServices& services, std::uint32_t index) {
    if (!preview || !preview->content || preview->render_token) {
        return false;
    }
    const MediaTokenRef token = std::make_shared<const MediaToken>();
    DocumentRequest request{preview->file_name, preview->content, index,
                            choose_document_reader(*preview->content, preview->file_name)};
    preview->render_token = token;
    preview->status = document_progress_text(request.choice.reader);
    services.request_render();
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
    if (!preview || !preview->render_token || preview->render_token != token) {
        return false;
    }
    preview->render_token.reset();
    if (auto* failure = std::get_if<std::string>(&result)) {
        preview->status = std::move(*failure);
        return true;
    }
    preview->status = std::to_string(preview->content ? preview->content->size() : 0) + " 字节";
    if (auto* page = std::get_if<PdfPagePreview>(&result)) {
        preview->pdf_page = std::move(*page);
    } else {
        preview->spreadsheet = std::get<SheetPreview>(std::move(result));
    }
    return true;
}

}  // namespace mirvok::window
