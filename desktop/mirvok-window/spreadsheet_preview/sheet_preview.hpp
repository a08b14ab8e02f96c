// `SheetPreview`: the grid a spreadsheet reader returns for the preview pane, at most 30 rows of
// exactly 8 cell texts of at most 160 characters each, the window that starts at `first_row` and
// `first_column` of sheet `sheet_index` among `sheet_count`. A CSV/TSV file is one table read from
// its start (`delimited_text`). `spreadsheet_column_name` is a column's letter name (bijective
// base 26: 0 "A", 25 "Z", 26 "AA"); `spreadsheet_caption` is the range line the pane shows above
// the grid, its additions saturating at the largest u32. Pure, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mirvok::window {

inline constexpr std::size_t kSheetPreviewRows = 30;
inline constexpr std::size_t kSheetPreviewColumns = 8;
inline constexpr std::size_t kSheetCellChars = 160;

struct SheetPreview {
    std::string name;  // the sheet's name, or the file name for CSV/TSV
    std::vector<std::vector<std::string>> rows;
    std::uint32_t sheet_count = 1;
    std::uint32_t sheet_index = 0;
    std::uint32_t first_row = 0;
    std::uint32_t first_column = 0;
    bool delimited_text = false;
    bool operator==(const SheetPreview&) const = default;
};

std::string spreadsheet_column_name(std::uint32_t column);

// "预览范围 · A1:H30" for delimited text, else "工作表 {} / {} · {}{}:{}{}".
std::string spreadsheet_caption(const SheetPreview& sheet);

}  // namespace mirvok::window
