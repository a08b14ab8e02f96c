/*
 * Finds the column count first, then widens the columns cell by cell, using two font metrics built
 * once per call.
 */
#include "mirvok-components/measure_table_text.hpp"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>

#include "mirvok-components/theme.hpp"

namespace mirvok::components {

std::vector<float> measure_table_text(std::span<const TableRow> rows, float font_size_px) {
    std::size_t columns = rows.empty() ? 1 : 0;
    for (const TableRow& row : rows) {
        // Rows may differ in length; taking the longest guarantees a widths[i] for any cell index
        // below.
        columns = std::max(columns, row.size());
    }
    std::vector<float> widths(columns, kTableColumnMinPx);
    // The font is made at a whole pixel size: 13.4 becomes 13 and 13.5 becomes 14.
    const int px = static_cast<int>(std::lround(font_size_px));
    const QFontMetricsF plain(program_font(px, 400));
    const QFontMetricsF header(program_font(px, 600));
    for (const TableRow& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const BotTableCell& cell = row[i];
            if (cell.text.empty()) {
                continue;
            }
            QString text = QString::fromStdString(cell.text);
            text.replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            const double shaped = (cell.header ? header : plain).horizontalAdvance(text);
            // A text 100.2 px wide gives 101 + 20 = 121; one of 60 px gives 80 and leaves the
            // column at 88.
            widths[i] =
                std::max(widths[i], static_cast<float>(std::ceil(shaped)) + kTableCellPaddingPx);
        }
    }
    return widths;
}

}  // namespace mirvok::components
