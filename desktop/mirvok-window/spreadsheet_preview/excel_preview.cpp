/*
 * Builds the preview of one worksheet in a fixed order: open the package, screen its declared
 * sizes, read the workbook, choose a sheet, stream its cells, then lay the kept cells out in a
 * grid. Each failing step returns its own text, so a later step can count on the earlier ones. The
 * cell visitor in `build_excel_preview` shares `first_row`, `min_column` and `kept` with the code
 * after the scan, because the left edge is not final until the scan is over.
 */
#include "mirvok-window/spreadsheet_preview/excel_preview.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

// Folds A to Z alone; other bytes must match exactly, and texts of different length are unequal.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The screening's failure text, none when the package passes.
std::optional<std::string_view> screen_workbook_package(const OoxmlPackage& package) {
    const std::uint64_t count = package.entry_count();
    // Tested before the loop, which bounds how many entries are looked at.
    if (count > kMaxWorkbookEntries) {
        return kExcelTooManyEntriesText;
    }
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::optional<PackageEntry> entry = package.entry(index);
        if (!entry) {
            return kExcelUnreadableText;
        }
        const std::uint64_t limit = equals_ascii_case_insensitive(entry->name, "xl/styles.xml")
                                        ? kMaxWorkbookStylesBytes
                                        : kMaxWorkbookEntryBytes;
        // The sum saturates because a wrapped one could fall back under the limit: 10 plus a
        // declared size of 2^64 - 5 would come out as 5.
        total = entry->declared_size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + entry->declared_size;
        if (entry->declared_size > limit || total > kMaxWorkbookTotalBytes) {
            return kExcelTooLargeText;
        }
    }
    return std::nullopt;
}

// The row is already relative, since the first row is fixed by the first value, but the column
// stays absolute until the left edge is known.
struct KeptCell {
    std::uint32_t row_offset = 0;
    std::uint32_t column = 0;
    std::string text;
};

}  // namespace

std::vector<std::string> collect_visible_sheet_names(const std::vector<WorkbookSheet>& sheets) {
    std::vector<std::string> names;
    for (const WorkbookSheet& sheet : sheets) {
        // `build_excel_preview` repeats this test when it looks for the chosen sheet; both must
        // agree or the index would name another sheet.
        if (sheet.type == 0 && sheet.visibility == 0) {
            names.push_back(sheet.name);
        }
    }
    return names;
}

void resize_sheet_rows(std::vector<std::vector<std::string>>& rows, std::size_t count) {
    rows.resize(count, std::vector<std::string>(kSheetPreviewColumns));
}

ExcelPreviewResult build_excel_preview(std::span<const std::uint8_t> content,
                                       std::int32_t sheet_index) {
    const std::optional<OoxmlPackage> package = OoxmlPackage::open(content);
    if (!package) {
        return std::string(kExcelUnreadableText);
    }
    if (const std::optional<std::string_view> refused = screen_workbook_package(*package)) {
        return std::string(*refused);
    }
    const std::expected<Workbook, WorkbookFailure> workbook = open_workbook(*package);
    if (!workbook) {
        return std::string(workbook.error() == WorkbookFailure::TooLarge ? kExcelTooLargeText
                                                                         : kExcelNotOpenedText);
    }
    // The chosen sheet is the index-th visible worksheet, in the order of the names.
    const auto index = static_cast<std::uint32_t>(sheet_index);
    const std::vector<std::string> names = collect_visible_sheet_names(workbook->sheets);
    // A negative `sheet_index` ends here too: -1 has become 4,294,967,295.
    if (index >= names.size()) {
        return std::string(kExcelNoSheetText);
    }
    std::uint32_t seen = 0;
    const WorkbookSheet* chosen = nullptr;
    for (const WorkbookSheet& sheet : workbook->sheets) {
        // `seen` advances just for visible worksheets, as the tests before it short-circuit. With
        // `index` below the number of names, the loop is sure to set `chosen`.
        if (sheet.type == 0 && sheet.visibility == 0 && seen++ == index) {
            chosen = &sheet;
            break;
        }
    }

    std::optional<std::uint32_t> first_row;
    std::uint32_t min_column = std::numeric_limits<std::uint32_t>::max();
    std::vector<KeptCell> kept;
    const CellScan scan =
        scan_sheet_cells(*package, *workbook, *chosen, [&](const SheetCell& cell) {
            // Cells without a value neither move the window's edges nor end the scan.
            if (!cell.text) {
                return true;
            }
            if (!first_row) {
                first_row = cell.row;
            } else if (cell.row < *first_row) {
                // Rows may come out of order. One above the first is passed over, as the unsigned
                // subtraction below would wrap.
                return true;
            }
            // Returning false ends the scan: with the first value in row 4, a value in row 34
            // stops it.
            if (cell.row - *first_row >= kSheetPreviewRows) {
                return false;
            }
            // Lowered before the subtraction, which therefore cannot wrap. A cell dropped by the
            // next test can never come back into the window, because `min_column` only falls.
            min_column = std::min(min_column, cell.column);
            if (cell.column - min_column < kSheetPreviewColumns) {
                kept.push_back(KeptCell{cell.row - *first_row, cell.column,
                                        std::string(utf8::cut(*cell.text, kSheetCellChars))});
            }
            return true;
        });
    // `Stopped` is as good as `End`: the visitor has seen the 30 rows it wanted, or the cell data
    // was over.
    switch (scan) {
        case CellScan::End:
        case CellScan::Stopped:
            break;
        case CellScan::NotOpened:
            return std::string(kExcelSheetNotOpenedText);
        case CellScan::Failed:
            return std::string(kExcelCellsUnreadableText);
        case CellScan::TooLarge:
            return std::string(kExcelTooLargeText);
    }

    SheetPreview sheet;
    for (KeptCell& cell : kept) {
        const std::uint32_t offset = cell.column - min_column;
        // The edge moved left after this cell was kept. With cells in columns 10 and then 2,
        // column 10 is now at offset 8 and falls out.
        if (offset >= kSheetPreviewColumns) {
            continue;
        }
        // Rows are added on demand, so the grid ends at the last row with a cell in the window and
        // gaps before it become empty rows.
        if (sheet.rows.size() <= cell.row_offset) {
            resize_sheet_rows(sheet.rows, std::size_t{cell.row_offset} + 1);
        }
        sheet.rows[cell.row_offset][offset] = std::move(cell.text);
    }
    sheet.name = chosen->name;
    sheet.sheet_count = static_cast<std::uint32_t>(names.size());
    sheet.sheet_index = index;
    sheet.first_row = first_row.value_or(0);
    // Without any value `min_column` still holds the largest u32, so 0 stands in for it.
    sheet.first_column = first_row ? min_column : 0;
    sheet.delimited_text = false;
    return sheet;
}

}  // namespace mirvok::window
