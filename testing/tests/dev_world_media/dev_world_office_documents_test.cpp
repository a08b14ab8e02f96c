// The development world's workbook, Word document and deck, read by the window's own readers as
// the preview pane reads them: the workbook's two visible sheets from C5 with each kind of value
// (the hidden and the chart sheet never offered), the document's paragraphs, table, tab and
// Chinese text, and the deck's slides in the order of its slide list.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "mirvok-window/presentation_preview/presentation_preview.hpp"
#include "mirvok-window/spreadsheet_preview/excel_preview.hpp"
#include "mirvok-window/word_preview/word_preview.hpp"
#include "testing/dev_service/dev_office_documents.hpp"

namespace mirvok::dev {
namespace {

std::vector<std::uint8_t> office_bytes(const char* path) {
    for (const DevMediaFile& document : make_forward_office_documents()) {
        if (document.path == path) {
            return std::vector<std::uint8_t>(document.file.bytes.begin(),
                                             document.file.bytes.end());
        }
    }
    ADD_FAILURE() << "no document " << path;
    return {};
}

TEST(DevWorldOfficeDocuments, TheWorkbookPagesThroughItsVisibleSheets) {
    const std::vector<std::uint8_t> book = office_bytes(kForwardWorkbook);
    auto first = window::build_excel_preview(book, 0);
    ASSERT_TRUE(std::holds_alternative<window::SheetPreview>(first));
    const auto& january = std::get<window::SheetPreview>(first);
    EXPECT_EQ(window::spreadsheet_caption(january), "工作表 1 / 2 · C5:J34");
    EXPECT_EQ(january.name, "一月");
    ASSERT_EQ(january.rows.size(), 3U);
    const std::vector<std::string> second_row = {"差旅（北京）", "1200", "true", "#DIV/0!",
                                                 "2026-01-15",   "",     "",     ""};
    EXPECT_EQ(january.rows[1], second_row);
    EXPECT_EQ(january.rows[2][1], "3500.75");
    EXPECT_EQ(january.rows[2][4], "46037");

    auto second = window::build_excel_preview(book, 1);
    ASSERT_TRUE(std::holds_alternative<window::SheetPreview>(second));
    EXPECT_EQ(std::get<window::SheetPreview>(second).name, "二月");
    EXPECT_EQ(std::get<window::SheetPreview>(second).rows[1][0], "办公用品");
    auto third = window::build_excel_preview(book, 2);
    EXPECT_EQ(std::get<std::string>(third), window::kExcelNoSheetText);
}

TEST(DevWorldOfficeDocuments, TheDocumentAndTheDeckReadAsThePaneShowsThem) {
    auto body = window::build_word_preview(office_bytes(kForwardWord));
    ASSERT_TRUE(std::holds_alternative<window::WordPreview>(body));
    EXPECT_EQ(std::get<window::WordPreview>(body),
              (window::WordPreview{
                  "会议纪要\n时间：周六上午\n议题\t预算核对\n负责人\n王芳\n下次再议。", false}));

    const std::vector<std::uint8_t> deck = office_bytes(kForwardDeck);
    const std::vector<std::string> texts = {"出行计划", "第一天\n港口与灯塔", "第二天\n返程"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto slide = window::build_powerpoint_preview(deck, static_cast<std::int32_t>(i));
        ASSERT_TRUE(std::holds_alternative<window::SlidePreview>(slide)) << i;
        EXPECT_EQ(std::get<window::SlidePreview>(slide),
                  (window::SlidePreview{texts[i], 3, static_cast<std::uint32_t>(i), false}));
    }
}

}  // namespace
}  // namespace mirvok::dev
