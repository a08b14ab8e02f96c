// Office documents in the preview pane on the window with the fake worker, opened by the step
// the merged forward's detail panel calls: a workbook's grid, caption and sheet pager, a Word
// body with its status (whole or cut at 16 KB), a deck's slide caption, text and slide pager.
#include <gtest/gtest.h>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/attachments/document_preview.hpp"
#include "mirvok-window/ooxml_package/preview_text.hpp"
#include "preview_fixture.hpp"
#include "testing/ooxml_package.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;
using components::TextBlock;
using mirvok::testing::ooxml_cell;
using mirvok::testing::ooxml_paragraph;
using mirvok::testing::write_ooxml_package;

// Adds to the preview window the steps these tests share: opening with the bytes delivered,
// waiting for a render, and finding widgets by object name.
struct OfficePreviewFixture : PreviewFixture {
    // Opens the file's preview, delivers its bytes and waits for the first render.
    bool open_rendered(const std::string& key, const std::string& name, const Bytes& bytes) {
        opening.open_attachment_preview(
            AttachmentRef{8, key, name, PreviewedMessage{kPeer, 7}, {}, {}});
        // The worker is a fake and fetches nothing, so the test sends the event that would bring
        // the bytes. It has to follow the opening, which creates the preview waiting for them.
        apply(std::make_unique<WorkerEvent::MediaReady>(key, bytes));
        return rendered();
    }
    bool rendered() {
        // The token is present while a render is under way, so a preview without one has finished,
        // whether well or badly. The widgets may follow later, which is why tests wait for those
        // separately.
        return run_until([&] { return preview() && !preview()->render_token; });
    }
    template <class W = QWidget>
    W* find(const QString& id) {
        return chat.own_window->findChild<W*>(id);
    }
    // The shown text blocks' texts, in widget order.
    QStringList texts() {
        QStringList all;
        for (const QWidget* child : chat.own_window->findChildren<QWidget*>()) {
            if (const auto* text = dynamic_cast<const TextBlock*>(child)) {
                all << text->text();
            }
        }
        return all;
    }
    bool next_shown(const QString& label) {
        return run_until([&] {
            // The button is looked up again on every poll, so no pointer is kept to one that a
            // redraw has replaced.
            auto* next = find<Button>(QStringLiteral("document-next"));
            return next && next->label() == label && next->isEnabled();
        });
    }
};

Bytes workbook_bytes() {
    using mirvok::testing::OoxmlSheet;
    // The cell of type "s" holds an index into the shared strings, so its 0 stands for 收入. The "b"
    // cell's 1 must appear as true, and the "e" cell's text as it is.
    const std::string first = ooxml_cell("C5", "0", "s") + ooxml_cell("D5", "42") +
                              ooxml_cell("C6", "1", "b") + ooxml_cell("D6", "#N/A", "e");
    return write_ooxml_package(mirvok::testing::ooxml_workbook_parts(
        {OoxmlSheet("隐藏", ooxml_cell("A1", "9"), "hidden"), OoxmlSheet("一月", first),
         OoxmlSheet("图表", "", "", true), OoxmlSheet("二月", ooxml_cell("B2", "2.5"))},
        {"<t>收入</t>"}));
}

TEST(OfficePreview, AWorkbookShowsItsGridAndPagesToTheNextSheet) {
    OfficePreviewFixture t;
    const Bytes bytes = workbook_bytes();
    ASSERT_TRUE(t.open_rendered("files/b.xlsx", "b.xlsx", bytes));
    EXPECT_EQ(t.preview()->status, std::to_string(bytes.size()) + " 字节");
    ASSERT_TRUE(run_until([&] { return t.find(QStringLiteral("sheet-caption")) != nullptr; }));
    // The hidden sheet and the chart sheet are not counted, which leaves 2 of 4. The grid starts
    // at the first used cell and spans 8 columns and 30 rows: C to J and 5 to 34.
    EXPECT_EQ(t.find<TextBlock>(QStringLiteral("sheet-caption"))->text(), "工作表 1 / 2 · C5:J34");
    EXPECT_EQ(t.find<TextBlock>(QStringLiteral("sheet-name"))->text(), "一月");
    const QStringList shown = t.texts();
    for (const char* cell : {"收入", "42", "true", "#N/A"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(cell))) << cell;
    }
    ASSERT_TRUE(t.next_shown(QStringLiteral("下一张表")));
    t.find<Button>(QStringLiteral("document-next"))->click();
    // The click changes the status at once, so this is read before any event is handled;
    // rendered() then waits for the sheet.
    EXPECT_EQ(t.preview()->status, "正在读取工作表…");
    ASSERT_TRUE(t.rendered());
    ASSERT_TRUE(t.preview()->spreadsheet);
    // The index is zero-based and skips the sheets that are not shown: 二月 is fourth in the
    // workbook but has index 1.
    EXPECT_EQ(t.preview()->spreadsheet->sheet_index, 1U);
    ASSERT_TRUE(run_until([&] {
        auto* caption = t.find<TextBlock>(QStringLiteral("sheet-caption"));
        return caption && caption->text() == "工作表 2 / 2 · B2:I31";
    }));
    EXPECT_FALSE(t.find<Button>(QStringLiteral("document-next"))->isEnabled());
}

TEST(OfficePreview, AWordBodyShowsItsTextAndWhetherItWasCut) {
    // One-byte letters make characters and bytes the same, so the cut text is exactly the first
    // 16,384 letters.
    const std::string long_text(kPreviewTextBytes + 100, 'x');
    // The first body checks that paragraphs are joined by a line break, with none at the end, and
    // that a tab element becomes a tab character.
    const struct {
        std::string body;
        std::string status;
        std::string text;
    } cases[] = {
        {ooxml_paragraph("第一段") + "<w:p><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t></w:r></w:p>",
         " 字节 · 正文预览", "第一段\nA\tB"},
        {ooxml_paragraph(long_text), " 字节 · 显示前 16 KB 正文", long_text.substr(0, 16'384)},
    };
    for (const auto& c : cases) {
        OfficePreviewFixture t;
        const Bytes bytes = write_ooxml_package(mirvok::testing::ooxml_word_parts(c.body));
        ASSERT_TRUE(t.open_rendered("files/w.docx", "w.docx", bytes));
        EXPECT_EQ(t.preview()->status, std::to_string(bytes.size()) + c.status);
        ASSERT_TRUE(run_until([&] {
            auto* text = t.find<TextBlock>(QStringLiteral("attachment-text"));
            return text && text->text() == QString::fromStdString(c.text);
        })) << c.status;
        EXPECT_FALSE(t.find(QStringLiteral("document-next"))) << "a Word body is not paged";
    }
}

TEST(OfficePreview, ADeckShowsASlideAndPagesInItsOwnOrder) {
    OfficePreviewFixture t;
    // The slides are listed as 2, 3, 1, so following the part names would show 结尾 first. The
    // deck's own order must win and begin with 封面.
    const Bytes bytes = write_ooxml_package(mirvok::testing::ooxml_deck_parts(
        {{"slide2.xml", {"封面"}}, {"slide3.xml", {"议程", "预算"}}, {"slide1.xml", {"结尾"}}}));
    ASSERT_TRUE(t.open_rendered("files/d.pptx", "d.pptx", bytes));
    EXPECT_EQ(t.preview()->status, std::to_string(bytes.size()) + " 字节 · 文字预览");
    // The caption and the slide's text are separate widgets, and both must match in the same poll,
    // so a half-updated page does not pass.
    const auto slide_shows = [&](const char* caption, const char* text) {
        return run_until([&] {
            auto* shown = t.find<TextBlock>(QStringLiteral("attachment-slide-text"));
            return shown && shown->text() == QString::fromUtf8(text) &&
                   t.texts().contains(QString::fromUtf8(caption));
        });
    };
    ASSERT_TRUE(slide_shows("幻灯片 1 / 3", "封面"));
    ASSERT_TRUE(t.next_shown(QStringLiteral("下一页")));
    t.find<Button>(QStringLiteral("document-next"))->click();
    EXPECT_EQ(t.preview()->status, "正在读取幻灯片…");
    ASSERT_TRUE(t.rendered());
    // The slide's two paragraphs arrive as one text, joined by a line break.
    EXPECT_TRUE(slide_shows("幻灯片 2 / 3", "议程\n预算"));
    EXPECT_TRUE(t.find(QStringLiteral("attachment-content:files/d.pptx:1")));
}

TEST(OfficePreview, AFailedReaderKeepsTheShownSlide) {
    OfficePreviewFixture t;
    const Bytes bytes =
        write_ooxml_package(mirvok::testing::ooxml_deck_parts({{"slide1.xml", {"唯一"}}}));
    ASSERT_TRUE(t.open_rendered("files/d.pptx", "d.pptx", bytes));
    // The deck has one slide, with index 0, so index 1 is past the end. The reader is started
    // directly, as the pager offers no way there.
    t.media.start_document_preview(1);
    ASSERT_TRUE(t.rendered());
    EXPECT_EQ(t.preview()->status, kSlideMissingText);
    // The failure replaces the status only; the slide read before has to stay. The ASSERT guards
    // the access on the next line.
    ASSERT_TRUE(t.preview()->slide);
    EXPECT_EQ(t.preview()->slide->text, "唯一");
}

}  // namespace
}  // namespace mirvok::window::test
