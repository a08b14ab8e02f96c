/*
 * Works out where the pages, rows and columns of a table lie, from the counts, widths, zoom and
 * pan the caller passes in. Page ranges count rows over the whole served table, header included,
 * while the hit test and the visible run count rows within the page on show. Widths and row
 * heights scale with the zoom; the toolbar and the margins stay fixed in window pixels. A pan
 * worked out for a new zoom may lie outside the scroll limits and still has to go through
 * `clamp_table_pan`.
 */
#include "mirvok-window/bot_table/table_geometry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mirvok::window {

// The first data row of a page counted from 0; the header shifts it by one, so page 2 starts at
// row 101, or at 100 without a header.
std::uint64_t TablePages::page_start(std::uint64_t page) const {
    return page * kTablePageRows + (has_header ? 1 : 0);
}

// One past the last row. Beyond the last page it can lie below `page_start`, so callers compare
// the two before they subtract.
std::uint64_t TablePages::page_end(std::uint64_t page) const {
    if (!paged) {
        return whole_rows;
    }
    return std::min(paged->total_rows, page_start(page) + kTablePageRows);
}

std::uint64_t TablePages::expected_page_rows(std::uint64_t page) const {
    const std::uint64_t start = page_start(page);
    const std::uint64_t end = page_end(page);
    const std::uint64_t h = has_header ? 1 : 0;
    if (!paged) {
        return whole_rows;
    }
    // With 120 rows including a header, page 2 covers rows 101 to 119: 19 data rows and the
    // repeated header make 20.
    return (end > start ? end - start : 0) + h;
}

std::uint64_t TablePages::page_count() const {
    if (!paged) {
        return 1;
    }
    const std::uint64_t data =
        paged->total_rows > paged->header_rows ? paged->total_rows - paged->header_rows : 0;
    // Rounds up: 100 data rows give 149 / 50 = 2 pages, 101 give 150 / 50 = 3.
    return std::max<std::uint64_t>(1, (data + kTablePageRows - 1) / kTablePageRows);
}

// Adds in the same order as `column_right_of`, so the grid's right edge agrees with the last
// column edge found there.
float table_columns_width(std::span<const float> widths, float zoom) {
    float sum = 0;
    for (const float w : widths) {
        sum += w * zoom;
    }
    return sum;
}

TableVec table_content_size(std::span<const float> widths, float zoom, std::uint64_t rows) {
    return {table_columns_width(widths, zoom) + 2 * kTableMarginPx,
            static_cast<float>(rows) * kTableRowPx * zoom + 2 * kTableMarginPx};
}

TableVec table_visible_size(float window_width, float window_height) {
    // The lower bound keeps the height positive in a window shorter than the toolbar.
    return {window_width, std::max(window_height - kTableToolbarPx, 1.0F)};
}

TableVec clamp_table_pan(TableVec requested, TableVec content, TableVec visible) {
    // Content smaller than the canvas gets a limit of 0, which pins the pan there and keeps the
    // bounds of `std::clamp` in order.
    const float limit_x = std::max(content.x - visible.x, 0.0F);
    const float limit_y = std::max(content.y - visible.y, 0.0F);
    return {std::clamp(requested.x, 0.0F, limit_x), std::clamp(requested.y, 0.0F, limit_y)};
}

float clamp_table_zoom(float zoom) {
    return std::min(std::max(zoom, kTableZoomMin), kTableZoomMax);
}

namespace {

// The first column whose right edge lies beyond `gx`; the last one when none does.
std::size_t column_right_of(std::span<const float> widths, float zoom, float gx) {
    float edge = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        edge += widths[c] * zoom;
        // A point exactly on an edge belongs to the column on its right.
        if (edge > gx) {
            return c;
        }
    }
    // Needs at least one column, or the subtraction wraps; `table_cell_at` returns before this for
    // empty widths.
    return widths.size() - 1;
}

bool off_below(float v) {
    // -0.0 < 0 is false, so the sign bit is tested as well.
    return v < 0 || std::signbit(v);
}

}  // namespace

std::optional<TableCell> table_cell_at(float x, float y, TableVec pan, float zoom,
                                       std::span<const float> widths, std::uint64_t rows,
                                       bool clamp) {
    if (rows == 0 || widths.empty()) {
        return std::nullopt;
    }
    // From window to grid coordinates: the margin and toolbar come off, the pan is added. At zoom
    // 1 without a pan, y = 126 gives gy = 56, which is row 2.
    const float gx = x - kTableMarginPx + pan.x;
    const float gy = y - (kTableToolbarPx + kTableMarginPx) + pan.y;
    const float h = kTableRowPx * zoom;
    if (!clamp && (off_below(gx) || off_below(gy) || gx >= table_columns_width(widths, zoom) ||
                   gy >= static_cast<float>(rows) * h)) {
        return std::nullopt;
    }
    const float r = std::trunc(gy / h);
    // Values at or below 0 are sorted out before the cast, since converting a negative float to an
    // unsigned integer is undefined.
    const std::uint64_t row =
        r <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(r), rows - 1);
    return TableCell{row, column_right_of(widths, zoom, gx)};
}

TableVec table_zoom_pan(TableVec pan, TableVec anchor, float old_zoom, float new_zoom) {
    // Pan plus anchor is the grid point in scaled pixels. With pan 100, anchor 50 and a zoom from
    // 1 to 2, that point moves from 150 to 300, so the new pan is 250.
    return {(pan.x + anchor.x) * new_zoom / old_zoom - anchor.x,
            (pan.y + anchor.y) * new_zoom / old_zoom - anchor.y};
}

TableWindowRun table_visible_run(std::span<const float> widths, float zoom, std::uint64_t rows,
                                 TableVec pan, TableVec visible) {
    TableWindowRun run;
    const float r = kTableRowPx * zoom;
    // The top margin scrolls away before the first row does: at zoom 1 a pan of 100 gives 84 / 28,
    // so the run starts at row 3.
    const float first = std::floor((pan.y - kTableMarginPx) / r);
    run.first_row =
        first <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(first), rows);
    const auto fitting = static_cast<std::uint64_t>(std::ceil(visible.y / r));
    // The first row may be partly scrolled off, so the fitting rows alone could stop short of the
    // bottom; the extra rows cover that.
    run.end_row = std::min(rows, run.first_row + fitting + kTableExtraRows);
    const float left = pan.x - kTableMarginPx;
    float edge = 0;
    // Stays so when every column lies left of the canvas; the run is then empty and `x0` is the
    // full width.
    run.first_column = widths.size();
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const float right = edge + widths[c] * zoom;
        if (right > left) {
            run.first_column = c;
            break;
        }
        edge = right;
    }
    run.x0 = edge;
    run.end_column = run.first_column;
    float column_left = edge;
    while (run.end_column < widths.size() && column_left < left + visible.x) {
        column_left += widths[run.end_column] * zoom;
        ++run.end_column;
    }
    return run;
}

TableVec table_wheel_delta(TableVec pixel, TableVec angle, int scroll_lines) {
    // A pixel delta on either axis is taken for both, and the angle is ignored.
    if (pixel.x != 0 || pixel.y != 0) {
        return pixel;
    }
    // With 3 scroll lines, an angle of 120 gives 84 pixels.
    const float px = static_cast<float>(scroll_lines) * kTableWheelLinePx / 120.0F;
    return {angle.x * px, angle.y * px};
}

std::string table_status_text(const TablePages& pages, std::uint64_t page,
                              std::uint64_t preview_rows) {
    const std::uint64_t h = pages.has_header ? 1 : 0;
    if (pages.paged) {
        const std::uint64_t start = pages.page_start(page);
        const std::uint64_t end = pages.page_end(page);
        if (start < end) {
            // Row positions include the header, the shown numbers do not: for 120 rows with a
            // header, page 2 reads 101–119 of 119.
            return fmt::format("第 {} / {} 页 · {}\u2013{} / {} 行", page + 1, pages.page_count(),
                               page * kTablePageRows + 1, end - h, pages.paged->total_rows - h);
        }
    } else if (h < preview_rows) {
        return fmt::format("共 {} 行", preview_rows - h);
    }
    return "仅表头";
}

std::string table_zoom_label(float zoom) {
    return fmt::format("{}%", static_cast<long long>(std::lround(static_cast<double>(zoom) * 100)));
}

}  // namespace mirvok::window
