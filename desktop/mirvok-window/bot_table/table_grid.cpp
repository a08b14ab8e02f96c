/*
 * Paints a run of table cells row by row, each cell in the order fill, border, text. The run's
 * first row and column are added to the loop indices before the selection is tested, so a caller
 * can pass a slice of the table and keep the selection in full-table numbers. Sizes come from the
 * same widths, row height and zoom that `table_grid_size` uses.
 */
#include "mirvok-window/bot_table/table_grid.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "mirvok-components/theme.hpp"
#include "mirvok-window/bot_table/table_geometry.hpp"

namespace mirvok::window {

namespace {

// Scales the alpha the colour already has, so a translucent theme colour becomes fainter still.
QColor with_alpha_factor(QColor color, float factor) {
    color.setAlphaF(color.alphaF() * std::clamp(factor, 0.0F, 1.0F));
    return color;
}

}  // namespace

QString table_cell_text(const BotTableCell& cell) {
    QString text = QString::fromStdString(cell.text);
    // One space for each character, so a CR LF pair becomes two.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Both corners are included: anchor (5, 2) and focus (3, 4) select rows 3 to 5 and columns 2 to 4.
bool table_cell_selected(const TableSelection& s, std::uint64_t row, std::uint64_t column) {
    return std::min(s.anchor.row, s.focus.row) <= row &&
           row <= std::max(s.anchor.row, s.focus.row) &&
           std::min(s.anchor.column, s.focus.column) <= column &&
           column <= std::max(s.anchor.column, s.focus.column);
}

// Covers just the run handed in. Borders are drawn inside the cells, so they add nothing.
QSizeF table_grid_size(const TableGrid& grid) {
    return {table_columns_width(grid.widths, grid.zoom),
            static_cast<double>(grid.rows.size()) * grid.row_height * grid.zoom};
}

void paint_table_grid(QPainter& painter, QPointF origin, const TableGrid& grid) {
    const components::Theme& theme = components::current_theme();
    const QColor text_color = theme.color(components::Role::Foreground);
    const QColor border = theme.color(components::Role::Border);
    const QColor header_fill = theme.color(components::Role::MutedBackground);
    const QColor primary = theme.color(components::Role::PrimaryBackground);
    const QColor selected_fill = with_alpha_factor(primary, 0.23F);
    const QColor selected_border = with_alpha_factor(primary, 0.55F);
    // Fonts take whole pixels, at least 1: 13 at zoom 1.25 is 16.25 and becomes 16, while the
    // cells scale without rounding.
    const int px = std::max(1, static_cast<int>(std::lround(grid.font_size * grid.zoom)));
    const QFont plain = components::program_font(px, 400);
    const QFont bold = components::program_font(px, 600);
    const double row_h = grid.row_height * grid.zoom;
    const double pad = kTableCellPadPx * grid.zoom;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Remembers the font last set, so `setFont` runs only when header and plain text alternate;
    // null forces it for the first text.
    const QFont* font = nullptr;
    double y = origin.y();
    for (std::size_t r = 0; r < grid.rows.size(); ++r, y += row_h) {
        const TableRow& row = grid.rows[r];
        const std::uint64_t absolute_row = grid.first_row + r;
        double x = origin.x();
        for (std::size_t i = 0; i < grid.widths.size(); ++i) {
            const std::size_t c = grid.first_column + i;
            const double w = grid.widths[i] * grid.zoom;
            const QRectF cell(x, y, w, row_h);
            // Advanced before the `continue` below, so a cell without text still takes up its
            // width.
            x += w;
            const BotTableCell* record = c < row.size() ? &row[c] : nullptr;
            const bool selected =
                grid.selection && table_cell_selected(*grid.selection, absolute_row, c);
            const bool header = record && record->header;
            // Selection wins over the header fill; a selected header cell still keeps its bold
            // text.
            if (selected) {
                painter.fillRect(cell, selected_fill);
            } else if (header) {
                painter.fillRect(cell, header_fill);
            }
            painter.setPen(QPen(selected ? selected_border : border, 1));
            painter.setBrush(Qt::NoBrush);
            // The inset of half a pixel keeps the 1 px line within its own cell, so neighbours do
            // not draw over each other's border.
            painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
            if (!record || record->text.empty()) {
                continue;
            }
            const QFont* wanted = header ? &bold : &plain;
            if (font != wanted) {
                painter.setFont(*wanted);
                font = wanted;
            }
            // The pen still has the border's colour from the rectangle above.
            painter.setPen(text_color);
            painter.drawText(
                cell.adjusted(pad, 0, -pad, 0),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                table_cell_text(*record));
        }
    }
    // Gives the caller back its pen, brush, font and render hints.
    painter.restore();
}

}  // namespace mirvok::window
