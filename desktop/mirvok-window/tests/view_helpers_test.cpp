// The small helpers the views share, as tables: the document types the preview reads and the
// notice of a file it cannot show, with its element.
#include "mirvok-window/view_helpers.hpp"

#include <gtest/gtest.h>

#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/style.hpp"

namespace mirvok::window::test {
namespace {

TEST(ViewHelpers, PreviewableDocumentExtensions) {
    const std::pair<const char*, bool> cases[] = {
        {"csv", true},   {"tsv", true}, {"docx", true},  {"pptx", true}, {"xlsx", true},
        {"XLSX", true},  {"Csv", true}, {"xls", false},  {"doc", false}, {"ppt", false},
        {"csvx", false}, {"", false},   {".csv", false}, {"pdf", false},
    };
    for (const auto& [extension, readable] : cases) {
        EXPECT_EQ(is_previewable_document_extension(extension), readable) << extension;
    }
}

TEST(ViewHelpers, TheUnavailableNoticeAndItsElement) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.doc", "旧版 Word 文档，请另存后打开"},
        {"BUDGET.XLS", "旧版 Excel 工作簿，请另存后打开"},
        {"talk.ppt", "旧版 PowerPoint 演示文稿，请另存后打开"},
        {"report.docx", "此文件无法在应用内预览，可另存后打开"},
        {"archive.zip", "此文件无法在应用内预览，可另存后打开"},
        {"README", "此文件无法在应用内预览，可另存后打开"},
    };
    for (const auto& [name, notice] : cases) {
        EXPECT_EQ(file_preview_unavailable_text(name), notice) << name;
    }
    QWidget host;
    components::Box* box = render_file_preview_unavailable("report.doc", &host);
    ASSERT_NE(box, nullptr);
    // No moc: the icon is told from the other children by its type itself.
    int icons = 0;
    for (QWidget* child : box->findChildren<QWidget*>()) {
        icons += dynamic_cast<components::IconView*>(child) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(icons, 1) << "the paperclip";
    auto* text = box->findChild<components::TextBlock*>(QStringLiteral("attachment-unavailable"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "旧版 Word 文档，请另存后打开");
}

}  // namespace
}  // namespace mirvok::window::test
