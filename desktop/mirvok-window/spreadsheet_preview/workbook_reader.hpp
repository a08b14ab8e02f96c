// The workbook reader of the Excel preview, over a screened `OoxmlPackage`. Every part is read
// no further than its declared size (more is too large) and parsed by the package parser, DTDs
// refused.
//
// `open_workbook`: "xl/workbook.xml" (root "workbook" in either SpreadsheetML namespace, whose
// family fixes R) lists its "sheets" in order with name, "state" (hidden, veryHidden) and R "id";
// "xl/_rels/workbook.xml.rels" gives each its part and tells worksheets (type 0) from chart,
// dialog and macro sheets; "xl/sharedStrings.xml", when present, holds the shared strings with
// rich runs joined (phonetic runs left out).
//
// `scan_sheet_cells` streams the sheet's part through expat and hands `visit` each cell, in
// sheet order, with its row and column from "r" (or following the previous one) and its display
// text: t "s" the shared string, "inlineStr" the joined runs, "str" and "d" as stored, "b"
// "true"/"false", "e" the error ("#GETTING_DATA" shows "#DATA!"), "n" or none the number by
// `excel_number_text`; a cell without a value has no text. A false from `visit` stops the parse
// there, so the rest of the part is never inflated. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-window/ooxml_package/package_archive.hpp"

namespace mirvok::window {

struct WorkbookSheet {
    std::string name;
    std::uint8_t type = 0;        // 0 worksheet; 1 any other kind of sheet
    std::uint8_t visibility = 0;  // 0 visible, 1 hidden, 2 very hidden
    std::string part;             // empty when its target names no part
};

struct Workbook {
    std::vector<WorkbookSheet> sheets;
    std::vector<std::string> shared_strings;
};

enum class WorkbookFailure : std::uint8_t { Unreadable, TooLarge };

std::expected<Workbook, WorkbookFailure> open_workbook(const OoxmlPackage& package);

struct SheetCell {
    std::uint32_t row = 0;  // 0-based
    std::uint32_t column = 0;
    std::optional<std::string> text;  // none: the cell has no value
};

enum class CellScan : std::uint8_t { End, Stopped, NotOpened, Failed, TooLarge };

CellScan scan_sheet_cells(const OoxmlPackage& package, const Workbook& workbook,
                          const WorkbookSheet& sheet,
                          const std::function<bool(const SheetCell&)>& visit);

// The shortest text that reads back as `value`, without an exponent (3.0 "3", 1e20
// "100000000000000000000", 1e-7 "0.0000001").
std::string excel_number_text(double value);

// The 0-based row and column of a reference such as "C5".
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_reference(std::string_view ref);

}  // namespace mirvok::window
