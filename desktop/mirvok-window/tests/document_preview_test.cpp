// The document road of the preview on the window with the fake worker: which reader a file goes
// to, the render after its bytes arrive with its progress text and its byte count, the pager, a
// second ask while one renders, a preview closed during a render, a failed render, and the grid
// the pane draws for a sheet (captions, cells as plain text, the empty notice).
#include "mirvok-window/attachments/document_preview.hpp"

#include <gtest/gtest.h>

#include <QThreadPool>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/spreadsheet_preview/sheet_grid.hpp"
#include "pdf_fixtures.hpp"
#include "preview_fixture.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;
using components::TextBlock;

// Used for file contents as well as for bare markers; the length is that of the view, with no
// terminator added.
Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The content is asked first: the five bytes "%PDF-" choose the PDF reader under whatever name,
// while "%PDF" without the dash does not, not even for a.pdf. Then the last extension decides, in
// either case of letters, so t.csv.txt is not delimited text. What matches nothing goes to the
// workbook reader.
TEST(DocumentReaderChoice, ByContentThenExtension) {
    struct Case {
        Bytes content;
        std::string name;
        DocumentChoice choice;
        std::string_view progress;
    };
    const std::vector<Case> cases = {
        {text_bytes("%PDF-"), "a.docx", {DocumentReader::Pdf}, "正在渲染 PDF…"},
        {text_bytes("%PDF-1.7 rest"), "notes.txt", {DocumentReader::Pdf}, "正在渲染 PDF…"},
        {text_bytes("%PDF"), "a.pdf", {DocumentReader::Workbook}, "正在读取工作表…"},
        {text_bytes("%PDF"), "a.DOCX", {DocumentReader::Word}, "正在读取 Word 正文…"},
        {text_bytes("x"), "deck.PpTx", {DocumentReader::PowerPoint}, "正在读取幻灯片…"},
        {text_bytes("x"), "t.CSV", {DocumentReader::DelimitedText, ','}, "正在读取工作表…"},
        {text_bytes("x"), "t.TSV", {DocumentReader::DelimitedText, '\t'}, "正在读取工作表…"},
        {text_bytes("x"), "book.xlsx", {DocumentReader::Workbook}, "正在读取工作表…"},
        {text_bytes("x"), "no-extension", {DocumentReader::Workbook}, "正在读取工作表…"},
        {text_bytes("x"), "t.csv.txt", {DocumentReader::Workbook}, "正在读取工作表…"},
    };
    for (const Case& c : cases) {
        const DocumentChoice choice = choose_document_reader(c.content, c.name);
        // The choice holds the separator as well as the reader, so a .TSV read with a comma would
        // fail here although its progress text is the same.
        EXPECT_EQ(choice, c.choice) << c.name;
        EXPECT_EQ(document_progress_text(choice.reader), c.progress) << c.name;
    }
}

// Tests call open_file, then deliver with the same key, then wait on rendered. The preview's state
// can be checked between these calls, since nothing runs the event loop until a wait.
struct DocumentFixture : PreviewFixture {
    // Opens the file's preview as the merged forward's detail panel does and delivers its bytes.
    void open_file(const std::string& key, const std::string& name) {
        opening.open_attachment_preview(
            AttachmentRef{8, key, name, PreviewedMessage{kPeer, 7}, {}, {}});
    }
    void deliver(const std::string& key, Bytes bytes) {
        apply(std::make_unique<WorkerEvent::MediaReady>(key, std::move(bytes)));
    }
    // Waits for the render token to go, not for success: a failed render clears it too. It is also
    // true at once if no render was started, so check the token or the progress text first where
    // that matters.
    bool rendered() {
        return run_until([&] { return preview() && !preview()->render_token; });
    }
    // Lets every running reader end and its completion run.
    void drain() {
        // The assertion returns from this helper alone, not from the test that called it.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30'000));
        // The readers run on pool threads, and their completions reach this thread as posted
        // events. An empty pool is therefore not enough: the events have to be handled before a
        // test can say that nothing arrived.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    template <class W = QWidget>
    W* find(const QString& id) {
        // Searches the whole widget tree of the chat's window and gives null when there is no
        // widget with that name and type, which several tests use to show that something is not
        // drawn.
        return chat.own_window->findChild<W*>(id);
    }
};

const std::vector<std::uint8_t>& three_pages() {
    // Built once and kept for the whole run, so the returned reference stays valid and the size
    // compared in a test is that of the delivered bytes.
    static const std::vector<std::uint8_t> pdf = make_pdf({{595, 842}, {595, 842}, {595, 842}});
    return pdf;
}

TEST(DocumentPreview, PdfRendersAfterItsBytesAndPagesThroughThePane) {
    DocumentFixture t;
    t.open_file("files/r.pdf", "r.pdf");
    t.deliver("files/r.pdf", three_pages());
    ASSERT_TRUE(t.preview());
    // The status and the token are already set when deliver returns; a wait before these lines
    // could let the render finish and clear them.
    EXPECT_EQ(t.preview()->status, "正在渲染 PDF…");
    EXPECT_TRUE(t.preview()->render_token);
    EXPECT_FALSE(t.preview()->text) << "a document shows no text preview";
    ASSERT_TRUE(t.rendered());
    // The count is of the file's bytes, not of the rendered page.
    const std::string size = std::to_string(three_pages().size()) + " 字节";
    EXPECT_EQ(t.preview()->status, size);
    ASSERT_TRUE(t.preview()->pdf_page);
    EXPECT_EQ(t.preview()->pdf_page->page_count, 3U);
    EXPECT_EQ(t.preview()->pdf_page->page_index, 0U);
    // Holds on to the first page's image so that the second can be compared with it after the
    // preview has moved on.
    const EncodedImageRef first = t.preview()->pdf_page->image;
    ASSERT_TRUE(first);

    // The pane is drawn from the state in a later turn of the event loop, so a finished render
    // does not mean that the button exists yet.
    ASSERT_TRUE(run_until([&] { return t.find<Button>(QStringLiteral("document-next")); }));
    Button* next = t.find<Button>(QStringLiteral("document-next"));
    EXPECT_EQ(next->label(), "下一页");
    ASSERT_TRUE(next->isEnabled());
    next->click();
    EXPECT_EQ(t.preview()->status, "正在渲染 PDF…");
    ASSERT_TRUE(t.rendered());
    EXPECT_EQ(t.preview()->pdf_page->page_index, 1U);
    EXPECT_NE(t.preview()->pdf_page->image, first);
    // The widget's name ends in the zero-based page index, so :1 is the second page.
    EXPECT_TRUE(run_until(
        [&] { return t.find(QStringLiteral("attachment-content:files/r.pdf:1")) != nullptr; }));
}

TEST(DocumentPreview, ASecondAskWhileOneRendersIsDropped) {
    DocumentFixture t;
    t.open_file("files/r.pdf", "r.pdf");
    t.deliver("files/r.pdf", three_pages());
    ASSERT_TRUE(t.rendered());
    // Page indexes start at 0. This ask for the second page is still running when the third is
    // asked for below.
    t.media.start_document_preview(1);
    const MediaTokenRef running = t.preview()->render_token;
    ASSERT_TRUE(running);
    t.media.start_document_preview(2);
    // An unchanged token shows that the second ask neither replaced the running render nor started
    // one.
    EXPECT_EQ(t.preview()->render_token, running);
    ASSERT_TRUE(t.rendered());
    EXPECT_EQ(t.preview()->pdf_page->page_index, 1U);
    // Gives an ask that had been queued instead of dropped the time to show itself.
    t.drain();
    EXPECT_EQ(t.preview()->pdf_page->page_index, 1U) << "the dropped ask rendered later";
    // The same ask is accepted once nothing is rendering, so it was the running render that had it
    // dropped.
    t.media.start_document_preview(2);
    ASSERT_TRUE(t.rendered());
    EXPECT_EQ(t.preview()->pdf_page->page_index, 2U);
}

TEST(DocumentPreview, AFailedRenderKeepsTheShownPage) {
    DocumentFixture t;
    t.open_file("files/r.pdf", "r.pdf");
    t.deliver("files/r.pdf", three_pages());
    ASSERT_TRUE(t.rendered());
    const EncodedImageRef shown = t.preview()->pdf_page->image;
    // Three pages have the indexes 0 to 2, so 3 is past the end and the render fails. The status
    // then takes the error text, while the image and the index stay those of the first page.
    t.media.start_document_preview(3);
    ASSERT_TRUE(t.rendered());
    EXPECT_EQ(t.preview()->status, kPdfUnreadableText);
    EXPECT_EQ(t.preview()->pdf_page->image, shown);
    EXPECT_EQ(t.preview()->pdf_page->page_index, 0U);
}

TEST(DocumentPreview, APreviewClosedDuringARenderGetsNothing) {
    DocumentFixture t;
    t.open_file("files/r.pdf", "r.pdf");
    t.deliver("files/r.pdf", three_pages());
    ASSERT_TRUE(t.preview()->render_token);
    // Removes the preview and its token while the reader may still be at work on a pool thread.
    t.media.file_preview.reset();
    // The same file opened again waits for its bytes; the old render must not land in it.
    t.open_file("files/r.pdf", "r.pdf");
    // Lets the old render end and its completion run with the new preview in place. Without this
    // the checks below could pass because the result had not come yet.
    t.drain();
    ASSERT_TRUE(t.preview());
    EXPECT_FALSE(t.preview()->pdf_page);
    EXPECT_EQ(t.preview()->status, "正在下载…");
}

// The wrong extension changes neither the progress text nor the reader, because the content is
// asked before the name.
TEST(DocumentPreview, PdfBytesUnderADocxNameRenderAsPdf) {
    DocumentFixture t;
    t.open_file("files/w.docx", "w.docx");
    t.deliver("files/w.docx", three_pages());
    EXPECT_EQ(t.preview()->status, "正在渲染 PDF…");
    ASSERT_TRUE(t.rendered());
    ASSERT_TRUE(t.preview()->pdf_page);
    EXPECT_EQ(t.preview()->pdf_page->page_count, 3U);
}

TEST(DocumentPreview, UpperCaseTsvReadsWithATabAndDrawsItsGrid) {
    DocumentFixture t;
    // The comma in the first line must stay inside its cell, since a tab separates here. The
    // newline at the end must not add a third row.
    const Bytes tsv = text_bytes("名称\t数量,备注\n<b>x</b>\t2\n");
    t.open_file("files/t.TSV", "t.TSV");
    t.deliver("files/t.TSV", tsv);
    EXPECT_EQ(t.preview()->status, "正在读取工作表…");
    ASSERT_TRUE(t.rendered());
    EXPECT_EQ(t.preview()->status, std::to_string(tsv.size()) + " 字节");
    ASSERT_TRUE(t.preview()->spreadsheet);
    // A reference into the live preview, used before the waits below, during which the state may
    // change.
    const SheetPreview& sheet = *t.preview()->spreadsheet;
    ASSERT_EQ(sheet.rows.size(), 2U);
    EXPECT_EQ(sheet.rows[0][0], "名称");
    EXPECT_EQ(sheet.rows[0][1], "数量,备注");
    EXPECT_EQ(sheet.name, "t.TSV");

    ASSERT_TRUE(run_until([&] { return t.find(QStringLiteral("sheet-scroll")) != nullptr; }));
    auto* caption = t.find<TextBlock>(QStringLiteral("sheet-caption"));
    ASSERT_TRUE(caption);
    // The caption names the range the preview covers, 8 columns by 30 rows, and not the two by two
    // cells that hold text.
    EXPECT_EQ(caption->text(), "预览范围 · A1:H30");
    QWidget* grid = t.find(QStringLiteral("spreadsheet-columns"));
    ASSERT_TRUE(grid);
    QStringList texts;
    std::vector<const QWidget*> boxes;
    // The widgets have no meta-object of their own: keep the texts among all children.
    for (const QWidget* child : grid->findChildren<QWidget*>()) {
        if (const auto* cell = dynamic_cast<const TextBlock*>(child)) {
            texts << cell->text();
            boxes.push_back(cell->parentWidget());
        }
    }
    // Laid out, a one-line cell is one 18 px line with its padding, not stretched by the pane.
    ASSERT_TRUE(run_until([&] { return boxes.front()->height() > 0; }));
    for (const QWidget* box : boxes) {
        EXPECT_LE(box->height(), 18 + components::rem(0.5) + 2);
        EXPECT_EQ(box->width(), kSheetCellWidth);
    }
    // The header's 8 names, then 2 rows of 8 cells; markup stays text.
    ASSERT_EQ(texts.size(), 24);
    EXPECT_EQ(texts.mid(0, 8), (QStringList{"A", "B", "C", "D", "E", "F", "G", "H"}));
    // Index 8 follows the eight column names, and 16 is the first cell of the second row. Cells
    // with no text are drawn too, or the second row would start earlier.
    EXPECT_EQ(texts[8], "名称");
    EXPECT_EQ(texts[16], "<b>x</b>");
    EXPECT_FALSE(t.find(QStringLiteral("document-next"))) << "a delimited file is one table";
}

TEST(DocumentPreview, SheetCaptionsAndTheEmptyNotice) {
    // The largest index the fields can hold, to see that the end of the range does not wrap round
    // to a small number.
    constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        SheetPreview sheet;
        QString caption;
        bool empty_notice;
    };
    // Indexes are zero-based in the data and one-based in the caption. First row 4 and first
    // column 2 give C5; eight columns and thirty rows on from there end at J34. At the largest
    // index both ends stop at the same cell. A delimited file gets the range without a sheet
    // number.
    const std::vector<Case> cases = {
        {{.name = "t.csv", .rows = {}, .delimited_text = true}, "预览范围 · A1:H30", true},
        {{.name = "第二页",
          .rows = {std::vector<std::string>(8, "v")},
          .sheet_count = 2,
          .first_row = 4,
          .first_column = 2},
         "工作表 1 / 2 · C5:J34",
         false},
        {{.name = "边缘",
          .rows = {std::vector<std::string>(8, "v")},
          .sheet_count = 3,
          .sheet_index = 1,
          .first_row = top,
          .first_column = top},
         "工作表 2 / 3 · MWLQKWV4294967295:MWLQKWV4294967295",
         false},
    };
    for (const Case& c : cases) {
        DocumentFixture t;
        // Filled by hand and put straight into the state, so no reader runs and the pane is tested
        // alone, with ranges that would need odd files.
        FilePreview p;
        p.media_key = "files/s";
        p.file_name = "s.xlsx";
        p.content_type = 8;
        p.content = std::make_shared<const Bytes>(text_bytes("x"));
        p.spreadsheet = c.sheet;
        t.media.file_preview = std::move(p);
        // The state was changed directly, with no event or click behind it, so the redraw has to
        // be asked for.
        t.chat.request_render();
        ASSERT_TRUE(run_until([&] { return t.find(QStringLiteral("sheet-caption")) != nullptr; }))
            << c.caption.toStdString();
        EXPECT_EQ(t.find<TextBlock>(QStringLiteral("sheet-caption"))->text(), c.caption);
        // This lookup and those below do not wait; the caption found above is the sign that the
        // pane has been drawn.
        auto* empty = t.find<TextBlock>(QStringLiteral("sheet-empty"));
        EXPECT_EQ(empty != nullptr, c.empty_notice) << c.caption.toStdString();
        if (empty) {
            EXPECT_EQ(empty->text(), "预览范围内没有单元格内容");
        }
        // The grid and the notice exclude each other: rows give a grid, no rows give the notice.
        EXPECT_EQ(t.find(QStringLiteral("spreadsheet-columns")) != nullptr, !c.empty_notice);
        auto* name = t.find<TextBlock>(QStringLiteral("sheet-name"));
        // The sheet's name is drawn for a workbook and left out for delimited text.
        EXPECT_EQ(name != nullptr, !c.sheet.delimited_text);
    }
}

}  // namespace
}  // namespace mirvok::window::test
