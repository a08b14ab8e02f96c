// Small pure helpers several views share: which document types the preview reads, and the
// notice of a file it cannot show (an old binary Office file's own notice, else the general
// one), with its element. UI thread for the element; the rest is pure.
#pragma once

#include <QString>

#include <string_view>

class QWidget;

namespace mirvok::components {
class Box;
}

namespace mirvok::window {

inline constexpr std::string_view kPreviewUnavailableText = "此文件无法在应用内预览，可另存后打开";

// "csv", "tsv", "docx", "pptx" and "xlsx", ASCII case-insensitive; the extension has no dot.
bool is_previewable_document_extension(std::string_view extension);
// The notice for `file_name`: the legacy Office notice of its extension, else the general one.
QString file_preview_unavailable_text(std::string_view file_name);
// A centred column (0.5 rem apart, 1 rem padding): the paperclip, 1.5 rem, over the notice in
// muted text ("attachment-unavailable").
components::Box* render_file_preview_unavailable(std::string_view file_name, QWidget* parent);

}  // namespace mirvok::window
