// `build_excel_preview`: a 30 x 8 window of one visible worksheet of a workbook (xlsx) for the
// preview pane. The package is screened before the workbook is parsed: at most 512 entries,
// every local header readable, every name UTF-8 or code page 437, "xl/styles.xml" (ASCII case
// ignored) at most 131,072 declared bytes and every other entry 4,194,304, the declared sizes
// together (saturating) at most 16,777,216. The sheet is chosen by index (an i32 read as u32)
// among `collect_visible_sheet_names`; its cells stream until the 30th row below the first with a
// value. The left edge (`min_column`) moves left while scanning and is applied in a second pass,
// so a cell kept early may fall out of the window later. Every part is read no further than its
// declared size: more fails as too large. Pure, any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirvok-window/spreadsheet_preview/sheet_preview.hpp"
#include "mirvok-window/spreadsheet_preview/workbook_reader.hpp"

namespace mirvok::window {

inline constexpr std::uint64_t kMaxWorkbookEntries = 512;
inline constexpr std::uint64_t kMaxWorkbookStylesBytes = 131'072;
inline constexpr std::uint64_t kMaxWorkbookEntryBytes = 4'194'304;
inline constexpr std::uint64_t kMaxWorkbookTotalBytes = 16'777'216;

inline constexpr std::string_view kExcelUnreadableText = "无法读取 Excel 文件";
inline constexpr std::string_view kExcelTooManyEntriesText = "工作簿包含过多内容，可另存后打开";
inline constexpr std::string_view kExcelTooLargeText = "工作簿内容超出预览大小，可另存后打开";
inline constexpr std::string_view kExcelNotOpenedText = "无法预览此 Excel 文件";
inline constexpr std::string_view kExcelNoSheetText = "未找到可预览的工作表";
inline constexpr std::string_view kExcelSheetNotOpenedText = "无法读取工作表";
inline constexpr std::string_view kExcelCellsUnreadableText = "工作表内容无法读取";

// The grid, or the failure text.
using ExcelPreviewResult = std::variant<SheetPreview, std::string>;

ExcelPreviewResult build_excel_preview(std::span<const std::uint8_t> content,
                                       std::int32_t sheet_index);

// The names of the sheets of type 0 and visibility 0, in workbook order.
std::vector<std::string> collect_visible_sheet_names(const std::vector<WorkbookSheet>& sheets);

// Makes the grid exactly `count` rows long: new rows are 8 empty texts, rows past it go.
void resize_sheet_rows(std::vector<std::vector<std::string>>& rows, std::size_t count);

}  // namespace mirvok::window
