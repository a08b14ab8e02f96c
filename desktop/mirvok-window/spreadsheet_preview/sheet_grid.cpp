/*
 * Builds the widget tree that shows a `SheetPreview`: `render_spreadsheet_preview` stacks name,
 * caption and grid in a column, `grid_line` makes each line and `spreadsheet_preview_cell` each
 * box in it. The widgets are created with a parent, so Qt's parent ownership frees them with the
 * tree. The column is filled before its size hint is read, because the scroll area's height is set
 * once from that hint.
 */
#include "mirvok-window/spreadsheet_preview/sheet_grid.hpp"

#include <QScrollArea>
#include <QScrollBar>

#include "mirvok-components/display/text.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {
namespace {

using components::Box;
using components::BoxStyle;
using components::rem;
using components::Role;

Box* grid_line(const std::vector<QString>& cells, QWidget* parent) {
    auto* line = new Box(BoxStyle{.direction = Qt::Horizontal}, parent);
    for (const QString& text : cells) {
        line->add(spreadsheet_preview_cell(Role::Border, kSheetCellWidth, text, line));
    }
    // The stretch takes up spare width, so the cells stay together at the left.
    line->add_stretch();
    return line;
}

}  // namespace

// Borders on two sides alone keep neighbouring cells from drawing a double line between them.
QWidget* spreadsheet_preview_cell(Role border, int width, const QString& text, QWidget* parent) {
    auto* cell = new Box(BoxStyle{.padding = QMargins(rem(0.5), rem(0.25), rem(0.5), rem(0.25)),
                                  .border_width = 1,
                                  .border_edges = components::kRight | components::kBottom,
                                  .border = border,
                                  .no_shrink = true},
                         parent);
    cell->setFixedWidth(width);
    cell->add(components::body_text(text, cell));
    return cell;
}

QWidget* render_spreadsheet_preview(const SheetPreview& sheet, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("sheet-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column widen with the viewport when the pane is wider than the grid.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = new Box(
        BoxStyle{.gap = rem(0.5), .padding = QMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75))},
        scroll);
    // For delimited text `name` is the file name, which is not shown here.
    if (!sheet.delimited_text) {
        auto* name = components::body_text(qtext(sheet.name), column);
        name->setObjectName(QStringLiteral("sheet-name"));
        column->add(name);
    }
    auto* caption = components::muted_text(qtext(spreadsheet_caption(sheet)), column);
    caption->setObjectName(QStringLiteral("sheet-caption"));
    column->add(caption);
    // Without rows the header line is left out as well.
    if (sheet.rows.empty()) {
        auto* empty = components::muted_text(QStringLiteral("预览范围内没有单元格内容"), column);
        empty->setObjectName(QStringLiteral("sheet-empty"));
        column->add(empty);
    } else {
        auto* grid = new Box(BoxStyle{}, column);
        grid->setObjectName(QStringLiteral("spreadsheet-columns"));
        std::vector<QString> header;
        for (std::uint32_t j = 0; j < kSheetPreviewColumns; ++j) {
            // Added in 64 bits so that columns past the largest u32 can be told apart: from
            // 4,294,967,290 the first six headers have names and the last two are empty instead of
            // wrapping round to A.
            const std::uint64_t index = std::uint64_t{sheet.first_column} + j;
            header.push_back(index > UINT32_MAX ? QString()
                                                : qtext(spreadsheet_column_name(
                                                      static_cast<std::uint32_t>(index))));
        }
        grid->add(grid_line(header, grid));
        for (const std::vector<std::string>& row : sheet.rows) {
            std::vector<QString> cells;
            for (const std::string& text : row) {
                cells.push_back(qtext(text));
            }
            grid->add(grid_line(cells, grid));
        }
        column->add(grid);
    }
    scroll->setWidget(column);
    // Sideways only, and no taller than its lines: the pane's content area scrolls the grid up and
    // down.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The scroll bar's height is added whether or not it is showing; otherwise it would take its
    // room from the last line once it appears.
    scroll->setFixedHeight(column->sizeHint().height() +
                           scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

}  // namespace mirvok::window
