// The preview pane's grid of a `SheetPreview`: a column keyed "sheet-scroll" that scrolls
// sideways, holding the sheet's name (workbooks only), the range caption and, when there are
// rows, "spreadsheet-columns": a header line of the 8 column names from `first_column`, then one
// line per row. Every cell is a box of fixed width with a border on its right and bottom, its text
// drawn as plain text. Without rows it shows "预览范围内没有单元格内容". UI thread.
#pragma once

#include <QString>

#include "mirvok-components/theme.hpp"
#include "mirvok-window/spreadsheet_preview/sheet_preview.hpp"

class QWidget;

namespace mirvok::window {

inline constexpr int kSheetCellWidth = 128;

QWidget* spreadsheet_preview_cell(components::Role border, int width, const QString& text,
                                  QWidget* parent);

QWidget* render_spreadsheet_preview(const SheetPreview& sheet, QWidget* parent);

}  // namespace mirvok::window
