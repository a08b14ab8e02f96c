/*
 * Builds a workbook, a Word document and a slide deck as zipped XML packages, with small contents
 * picked to exercise a reader. Each builder writes only the cells, body or slide texts; the shared
 * package helpers add the surrounding parts, and the result becomes a string for the file list.
 * The order of that list carries over into the merged forward.
 */
#include "testing/dev_service/dev_office_documents.hpp"

#include <string>

#include "testing/ooxml_package.hpp"

namespace mirvok::dev {
namespace {

using testing::ooxml_cell;
using testing::ooxml_paragraph;
using testing::OoxmlSheet;

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    // Copied by range, so zero bytes inside the package do not cut it short.
    return std::string(bytes.begin(), bytes.end());
}

std::string ledger_workbook() {
    // Type "s" holds an index into the shared strings listed below: C6 is 5, the two-run entry for
    // 差旅（北京）. No type means a number, "b" a boolean, "e" an error and "d" an ISO date. The table
    // starts at C5, leaving blank rows and columns before it.
    const std::string january =
        ooxml_cell("C5", "0", "s") + ooxml_cell("D5", "1", "s") + ooxml_cell("E5", "2", "s") +
        ooxml_cell("F5", "3", "s") + ooxml_cell("G5", "4", "s") + ooxml_cell("C6", "5", "s") +
        ooxml_cell("D6", "1200") + ooxml_cell("E6", "1", "b") + ooxml_cell("F6", "#DIV/0!", "e") +
        ooxml_cell("G6", "2026-01-15", "d") + ooxml_cell("C7", "6", "s") +
        ooxml_cell("D7", "3500.75") + ooxml_cell("E7", "0", "b") + ooxml_cell("F7", "#N/A", "e") +
        ooxml_cell("G7", "46037");
    // Uses the same string list, so adding an entry anywhere but at its end shifts the indices of
    // both sheets.
    const std::string february = ooxml_cell("C5", "0", "s") + ooxml_cell("D5", "1", "s") +
                                 ooxml_cell("C6", "7", "s") + ooxml_cell("D6", "280");
    return as_text(testing::write_ooxml_package(testing::ooxml_workbook_parts(
        {OoxmlSheet("一月", january), OoxmlSheet("草稿", ooxml_cell("A1", "9"), "hidden"),
         OoxmlSheet("二月", february), OoxmlSheet("趋势图", "", "", true)},
        {"<t>项目</t>", "<t>金额</t>", "<t>已付</t>", "<t>核对</t>", "<t>日期</t>",
         "<r><t>差旅</t></r><r><t>（北京）</t></r>", "<t>设备</t>", "<t>办公用品</t>"})));
}

std::string minutes_document() {
    const std::string cell_a = "<w:tc>" + ooxml_paragraph("负责人") + "</w:tc>";
    const std::string cell_b = "<w:tc>" + ooxml_paragraph("王芳") + "</w:tc>";
    // The third paragraph has a tab between two texts of one run, and the table is one row of two
    // cells, each wrapping a paragraph because a Word cell may not be empty.
    const std::string body = ooxml_paragraph("会议纪要") + ooxml_paragraph("时间：周六上午") +
                             "<w:p><w:r><w:t>议题</w:t><w:tab/><w:t>预算核对</w:t></w:r></w:p>" +
                             "<w:tbl><w:tr>" + cell_a + cell_b + "</w:tr></w:tbl>" +
                             ooxml_paragraph("下次再议。");
    return as_text(testing::write_ooxml_package(testing::ooxml_word_parts(body)));
}

std::string plan_deck() {
    // Part names run 3, 1, 2 while the texts read plan, first day, second day, so sorting by part
    // name would put the plan last.
    return as_text(testing::write_ooxml_package(
        testing::ooxml_deck_parts({{"slide3.xml", {"出行计划"}},
                                   {"slide1.xml", {"第一天", "港口与灯塔"}},
                                   {"slide2.xml", {"第二天", "返程"}}})));
}

}  // namespace

std::vector<DevMediaFile> make_forward_office_documents() {
    return {
        {kForwardWorkbook,
         DevWorld::File{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                        ledger_workbook()}},
        {kForwardWord,
         DevWorld::File{"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                        minutes_document()}},
        {kForwardDeck,
         DevWorld::File{"application/vnd.openxmlformats-officedocument.presentationml.presentation",
                        plan_deck()}},
    };
}

}  // namespace mirvok::dev
