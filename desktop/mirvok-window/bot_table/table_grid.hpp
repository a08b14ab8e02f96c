// The one painter of bot-table cells, for the bubble and the viewer's canvas: a run of rows and
// a run of columns drawn as fixed cells (`row_height` × zoom high, widths × zoom wide, 9 × zoom
// padding, a 1 px border of their own never scaled), text at `font_size` × zoom on one unwrapped
// line with each CR and LF shown as a space. Header cells are filled with the muted background at
// weight 600; a selected cell (rows and columns counted in the caller's full lists, either
// corner order) is filled with the primary colour at 0.23 of its alpha and bordered at 0.55. A
// row shorter than the run leaves empty bordered cells. It keeps nothing and never clips: the
// caller hands in only what is on screen. UI thread.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "mirvok-window/bot_table/table_viewer.hpp"

class QPainter;

namespace mirvok::window {

struct TableGrid {
    std::span<const TableRow> rows;
    std::span<const float> widths;
    std::size_t first_column = 0;
    float font_size = kTableFontPx;
    float row_height = kTableRowPx;
    float zoom = 1;
    std::uint64_t first_row = 0;
    std::optional<TableSelection> selection;  // none: nothing selected, or not selectable
};

inline constexpr float kTableCellPadPx = 9;

// A cell's text as drawn: CR and LF each become one space.
QString table_cell_text(const BotTableCell& cell);
bool table_cell_selected(const TableSelection& selection, std::uint64_t row, std::uint64_t column);
QSizeF table_grid_size(const TableGrid& grid);
void paint_table_grid(QPainter& painter, QPointF origin, const TableGrid& grid);

}  // namespace mirvok::window
