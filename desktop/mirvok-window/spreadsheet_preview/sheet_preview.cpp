/*
 * Turns zero-based sheet, row and column numbers into the texts a user reads: letter names for
 * columns and the caption with the range.
 */
#include "mirvok-window/spreadsheet_preview/sheet_preview.hpp"

#include <algorithm>
#include <limits>

namespace mirvok::window {
namespace {

// The room left is computed first, so the sum itself can never wrap.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - a;
    return b > room ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

}  // namespace

std::string spreadsheet_column_name(std::uint32_t column) {
    std::string letters;
    std::uint32_t n = column;
    while (true) {
        letters.push_back(static_cast<char>('A' + n % 26));
        if (n < 26) {
            break;
        }
        // The letters have no zero digit, hence the minus one. Column 27 gives B, then 27 / 26 - 1
        // = 0 gives A, and reversing makes "AB".
        n = n / 26 - 1;
    }
    std::reverse(letters.begin(), letters.end());
    return letters;
}

std::string spreadsheet_caption(const SheetPreview& sheet) {
    if (sheet.delimited_text) {
        // The range is fixed and does not follow the number of rows read.
        return "预览范围 · A1:H30";
    }
    constexpr auto last_column = static_cast<std::uint32_t>(kSheetPreviewColumns - 1);
    constexpr auto rows = static_cast<std::uint32_t>(kSheetPreviewRows);
    const std::string from = spreadsheet_column_name(sheet.first_column) +
                             std::to_string(saturating_add(sheet.first_row, 1));
    // Row 4 and column 2 as the first give "C5:J34".
    const std::string to =
        spreadsheet_column_name(saturating_add(sheet.first_column, last_column)) +
        std::to_string(saturating_add(sheet.first_row, rows));
    return "工作表 " + std::to_string(saturating_add(sheet.sheet_index, 1)) + " / " +
           std::to_string(sheet.sheet_count) + " · " + from + ":" + to;
}

}  // namespace mirvok::window
