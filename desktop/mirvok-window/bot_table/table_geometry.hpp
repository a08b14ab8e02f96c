// The pure arithmetic of a bot table: its pages (50 data rows each, the header repeated on every
// page), the grid's coordinates at a zoom (origin (16, 70) in the window, rows 28 px, widths
// summed one scaled column after the other), the scroll limits, the hit test from a window point
// to a cell, the visible run of rows and columns, the wheel's delta in pixels and the texts of
// the status line and the zoom button. No state and no Qt widgets: every function is a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mirvok::window {

inline constexpr float kTableToolbarPx = 54;
inline constexpr float kTableMarginPx = 16;
inline constexpr float kTableRowPx = 28;
inline constexpr float kTableFontPx = 13;
inline constexpr std::uint64_t kTablePageRows = 50;
inline constexpr float kTableZoomMin = 0.5F;
inline constexpr float kTableZoomMax = 4.0F;
inline constexpr float kTableZoomStep = 1.25F;
inline constexpr std::uint64_t kTableExtraRows = 2;
inline constexpr float kTableWheelLinePx = 28;

struct TableVec {
    float x = 0;
    float y = 0;
    bool operator==(const TableVec&) const = default;
};

struct TableCell {
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    bool operator==(const TableCell&) const = default;
};

// The counts of a table served page by page; `total_rows` includes the header rows.
struct PagedCounts {
    std::uint64_t total_rows = 0;
    std::uint64_t header_rows = 0;
};

// What the page arithmetic reads: the paged counts (none for a whole table), the header flag
// and, for a whole table, its number of rows.
struct TablePages {
    std::optional<PagedCounts> paged;
    bool has_header = false;
    std::uint64_t whole_rows = 0;

    std::uint64_t page_start(std::uint64_t page) const;
    std::uint64_t page_end(std::uint64_t page) const;
    std::uint64_t expected_page_rows(std::uint64_t page) const;
    // At least 1; a header count above the total gives one page, never a wrapped count.
    std::uint64_t page_count() const;
};

// The running sum of `widths` × `zoom`, one column after the other.
float table_columns_width(std::span<const float> widths, float zoom);
// Content: (columns + 32, rows × 28 × zoom + 32); visible: (W, max(H − 54, 1)).
TableVec table_content_size(std::span<const float> widths, float zoom, std::uint64_t rows);
TableVec table_visible_size(float window_width, float window_height);
// `requested` clamped into [0, max(content − visible, 0)] per axis.
TableVec clamp_table_pan(TableVec requested, TableVec content, TableVec visible);
float clamp_table_zoom(float zoom);

// The cell under the window point (x, y) with `rows` rows on the page; without `clamp` none
// off the grid (a negative zero counts as off), with it the nearest cell.
std::optional<TableCell> table_cell_at(float x, float y, TableVec pan, float zoom,
                                       std::span<const float> widths, std::uint64_t rows,
                                       bool clamp);

// The pan that keeps the grid point under `anchor` (grid-origin coordinates) fixed when the zoom
// goes from `old_zoom` to `new_zoom`; not yet clamped.
TableVec table_zoom_pan(TableVec pan, TableVec anchor, float old_zoom, float new_zoom);

// The rows [first_row, end_row) and columns [first_column, end_column) to build for a canvas of
// `visible` size, and where the first of them lies: `x0` is the scaled width before
// `first_column`.
struct TableWindowRun {
    std::uint64_t first_row = 0, end_row = 0;
    std::size_t first_column = 0, end_column = 0;
    float x0 = 0;
};
TableWindowRun table_visible_run(std::span<const float> widths, float zoom, std::uint64_t rows,
                                 TableVec pan, TableVec visible);

// A wheel turn in pixels: the pixel delta when there is one, else the angle delta / 120 ×
// `scroll_lines` lines of 28 px.
TableVec table_wheel_delta(TableVec pixel, TableVec angle, int scroll_lines);

// "第 {} / {} 页 · {}–{} / {} 行", "共 {} 行" or "仅表头".
std::string table_status_text(const TablePages& pages, std::uint64_t page,
                              std::uint64_t preview_rows);
// round(zoom × 100), half away from zero, and "%".
std::string table_zoom_label(float zoom);

}  // namespace mirvok::window
