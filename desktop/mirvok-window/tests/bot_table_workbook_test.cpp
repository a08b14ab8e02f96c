// The bot table's workbook read back from its bytes: one sheet "Sheet1" of text cells at their
// rows and columns (ragged rows as they are, "=1+1" still text), bold exactly on header cells,
// widths fitted and capped at 360 px; the target replaced or kept, a failing write step and a
// removed folder with their texts and no partial file, a cell too long for a sheet.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mirvok-window/bot_table/table_workbook.hpp"
#include "mirvok/atomic_file.hpp"
#include "testing/temp_dir.hpp"
#include "workbook_read_back.hpp"

namespace mirvok::window::test {
namespace {

TEST(TableWorkbook, ReadsBackAsTextCellsWithBoldHeadersAndCappedWidths) {
    const std::string long_text(120, 'w');
    const TableRows rows{
        {{"名称", true}, {"数量", true}, {"备注", true}},
        {{"=1+1", false}, {"12", false}},  // ragged: two cells
        {{"苹果", false}, {"007", false}, {long_text, false}},
        {},  // an empty row
        {{"line one\nthe second, longer line", false}},
    };
    auto bytes = build_table_workbook(rows);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const ReadBack got = read_back(*bytes);
    EXPECT_EQ(got.sheet_names, std::vector<std::string>{"Sheet1"});
    const std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> expected{
        {{0, 0}, "名称"}, {{0, 1}, "数量"},    {{0, 2}, "备注"},
        {{1, 0}, "=1+1"}, {{1, 1}, "12"},      {{2, 0}, "苹果"},
        {{2, 1}, "007"},  {{2, 2}, long_text}, {{4, 0}, "line one\nthe second, longer line"},
    };
    EXPECT_EQ(got.cells, expected) << "every cell a text: no formula, no number";
    for (const auto& [text, bold] : got.bold_by_text) {
        EXPECT_EQ(bold, text == "名称" || text == "数量" || text == "备注") << text;
    }
    EXPECT_EQ(got.bold_by_text.size(), 9u) << "the empty row has no cells";
    // The stored width of a column p pixels wide: p / 7 characters, padding included.
    const auto chars = [](int px) { return static_cast<double>(px) / 7.0; };
    ASSERT_EQ(got.col_widths.size(), 3u);
    EXPECT_NEAR(got.col_widths.at(0), chars(workbook_column_pixels("the second, longer line")),
                0.05)
        << "the longest line of column 0";
    EXPECT_GT(got.col_widths.at(0), got.col_widths.at(1));
    EXPECT_NEAR(got.col_widths.at(2), chars(360), 0.05) << "capped at 360 px";
}

TEST(TableWorkbook, ColumnPixels) {
    struct Case {
        std::string text;
        int px;
    };
    const Case cases[] = {
        {"", 5},
        {"a", 12},
        {"名称", 33},
        {"ab\ncdef", 33},
        {"\xff"
         "a",
         19},
        {std::string(50, 'x'), 355},
        {std::string(51, 'x'), 360},
        {std::string(400, 'x'), 360},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workbook_column_pixels(c.text), c.px) << c.text.size();
    }
}

TEST(TableWorkbook, WritesWholeOrNotAtAllWithTheSaveErrorTexts) {
    mirvok::testing::TempDir dir;
    const TableRows rows{{{"a", true}}, {{"b", false}}};
    const std::filesystem::path target = dir / "表.xlsx";
    std::ofstream(target) << "older";

    // An existing file is kept when the name was completed, replaced when it was chosen.
    auto kept = write_table_workbook(target, rows, WorkbookTarget::KeepExisting);
    ASSERT_FALSE(kept.has_value());
    EXPECT_EQ(kept.error(), "同名文件已存在，请换一个文件名另存");
    EXPECT_EQ(file_bytes(target), (std::vector<std::uint8_t>{'o', 'l', 'd', 'e', 'r'}));
    ASSERT_TRUE(write_table_workbook(target, rows, WorkbookTarget::Replace).has_value());
    EXPECT_EQ(read_back(file_bytes(target)).cells.size(), 2u);

    const std::filesystem::path fresh = dir / "fresh.xlsx";
    {
        const AtomicFileFault fault(AtomicFileStep::Write);
        auto failed = write_table_workbook(fresh, rows, WorkbookTarget::Replace);
        ASSERT_FALSE(failed.has_value());
        EXPECT_TRUE(failed.error().starts_with("另存失败：")) << failed.error();
        EXPECT_GT(failed.error().size(), std::string("另存失败：").size()) << "the system's text";
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left beside the target";

    auto gone = write_table_workbook(dir / "missing" / "t.xlsx", rows, WorkbookTarget::Replace);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), "保存位置已不存在，请重新选择");

    // A sheet cell holds at most 32,767 characters.
    auto too_long =
        write_table_workbook(fresh, {{{std::string(32'768, 'x'), false}}}, WorkbookTarget::Replace);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), "无法生成 Excel 文件");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

}  // namespace
}  // namespace mirvok::window::test
