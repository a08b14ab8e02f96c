// `write_table_workbook`: a bot table as an Excel workbook (.xlsx) on libxlsxwriter. One sheet,
// "Sheet1"; every cell a text cell at its row and column (a text such as "=1+1" stays text),
// header cells bold, ragged rows as they are; each column as wide as its longest line, at most
// 360 px. libxlsxwriter writes only to a named file, so the workbook is built in a private
// temporary file (0600) under the program's temporary directory, read back and removed; only
// then is the target written, whole or not at all. Any thread; the rows are only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kWorkbookFailedText = "无法生成 Excel 文件";
inline constexpr int kWorkbookColumnMaxPx = 360;

// The width in pixels that fits `text` in the sheet's default font: 7 px a character, 14 for
// an East Asian wide one, 5 px of padding; the longest line counts; capped at 360 px.
int workbook_column_pixels(std::string_view text);

// The .xlsx file's bytes, or "无法生成 Excel 文件".
expected<std::vector<std::uint8_t>, std::string> build_table_workbook(const TableRows& rows);

// What becomes of a file already at the target.
enum class WorkbookTarget : std::uint8_t { Replace, KeepExisting };

// Builds the workbook and writes it to `path`; a failed write gives the save-error text.
expected<void, std::string> write_table_workbook(const std::filesystem::path& path,
                                                 const TableRows& rows, WorkbookTarget target);

}  // namespace mirvok::window
