/*
 * Holds what an open table shows and changes it on input: page, zoom, pan, selection and drag.
 * Scrolling, zooming and page changes end in `table_layout_extent`, which clamps the pan to the
 * content of the current page. A page change asks for rows through `request_page`, and the answer
 * comes back in `apply_page_rows`, which caches them only when their count is the expected one.
 * Until then page 0 shows the preview and other pages show no rows.
 */
#include "mirvok-window/bot_table/table_viewer.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "mirvok-components/measure_table_text.hpp"

namespace mirvok::window {

namespace {

bool first_row_has_header(const BotTableRows& rows) {
    return !rows.empty() && std::any_of(rows[0].begin(), rows[0].end(),
                                        [](const BotTableCell& c) { return c.header; });
}

// Lives as long as the program, so `page_rows` can return a reference even when there is nothing
// to show.
const TableRows& no_table_rows() {
    static const TableRows none;
    return none;
}

}  // namespace

TablePageAnswer receive_table_page(TablePageReceiver& answer) {
    std::optional<TablePageAnswer> got = answer.receive();
    // An answer that never came turns into an error with an empty text, so callers have one kind
    // of failure to test.
    return got ? std::move(*got) : unexpected(std::string());
}

TableViewer::TableViewer(BotTableRows preview, std::vector<float> widths,
                         std::optional<PagedTableSource> paged, PageRequest request)
    : column_widths(std::move(widths)),
      paged_source(std::move(paged)),
      preview_rows(std::move(preview)),
      request_(std::move(request)) {
    // The parameters have been moved from by now, so the members are read. For a paged table the
    // source's header count decides, not the preview.
    has_header = paged_source ? paged_source->header_rows != 0 : first_row_has_header(preview_rows);
}

TablePages TableViewer::pages() const {
    TablePages p;
    if (paged_source) {
        p.paged = PagedCounts{paged_source->total_rows, paged_source->header_rows};
    }
    p.has_header = has_header;
    p.whole_rows = preview_rows.size();
    return p;
}

const TableRows& TableViewer::page_rows() const {
    // Cached rows come first, so the full page 0 replaces the preview once it has arrived.
    if (const auto cached = page_cache.find(page); cached != page_cache.end()) {
        return cached->second;
    }
    if (!paged_source || page == 0) {
        return preview_rows.rows();
    }
    return no_table_rows();
}

std::string TableViewer::status_text() const {
    return table_status_text(pages(), page, preview_rows.size());
}

void TableViewer::request_page() {
    if (!paged_source) {
        return;
    }
    // Cleared even when no request follows, so moving to a cached page drops the failure of the
    // page before.
    load_failed = false;
    if (loading || export_task || page_cache.contains(page)) {
        return;
    }
    // A request that could not start counts as failed at once; `loading` stays false, so the page
    // can be asked for again.
    if (!request_ || !request_(*paged_source, page)) {
        load_failed = true;
        return;
    }
    loading = true;
}

void TableViewer::apply_page_rows(TablePageAnswer answer, std::uint64_t q) {
    // Cleared before the checks, so a failed answer does not leave the viewer waiting.
    loading = false;
    if (!answer) {
        load_failed = true;
        return;
    }
    // Paging waits for the answer, so the current page is still q.
    if (answer->size() != pages().expected_page_rows(page)) {
        // The rows are not stored, so a later `request_page` finds no cache entry and asks again.
        load_failed = true;
        return;
    }
    TableRows& stored = page_cache[q];
    stored = std::move(*answer);
    merge_widths(stored);
    // Selection and drag may refer to the preview rows that these replace.
    selection.reset();
    drag = TableDrag::Idle;
}

void TableViewer::merge_widths(const TableRows& rows) {
    // Measured at the unscaled font size, since the zoom is applied when widths are used. Columns
    // only grow: {80, 120} merged with {100, 90, 60} becomes {100, 120, 60}, so the layout does
    // not shrink from page to page.
    const std::vector<float> measured = components::measure_table_text(rows, kTableFontPx);
    for (std::size_t c = 0; c < measured.size(); ++c) {
        if (c < column_widths.size()) {
            column_widths[c] = std::max(column_widths[c], measured[c]);
        } else {
            column_widths.push_back(measured[c]);
        }
    }
}

void TableViewer::go_to_page(std::uint64_t target) {
    if (busy()) {
        return;
    }
    // `page_count` is at least 1, so the subtraction cannot wrap; a target past the end lands on
    // the last page.
    target = paged_source ? std::min(target, page_count() - 1) : 0;
    if (target != page) {
        selection.reset();
    }
    page = target;
    pan.y = 0;
    drag = TableDrag::Idle;
    // Also runs when the page stays the same, which retries a load that failed.
    request_page();
    // Has to follow the change of `page`, because the content height depends on it. The horizontal
    // pan is kept as far as it still fits.
    table_layout_extent(pan);
}

TableVec TableViewer::content_size() const {
    // Uses the expected row count, not the rows at hand, so the scroll limits are right while a
    // page is still loading.
    return table_content_size(column_widths, zoom, pages().expected_page_rows(page));
}

void TableViewer::table_layout_extent(TableVec requested) {
    pan = clamp_table_pan(requested, content_size(), visible_size());
}

std::optional<TableCell> TableViewer::cell_at(float x, float y, bool clamp) const {
    return table_cell_at(x, y, pan, zoom, column_widths, page_rows().size(), clamp);
}

void TableViewer::zoom_about(float z, TableVec anchor) {
    // Clamped first, so the pan is worked out for the zoom that really applies. `zoom` is set
    // before the layout call because `content_size` reads it.
    z = clamp_table_zoom(z);
    const float old = zoom;
    zoom = z;
    table_layout_extent(table_zoom_pan(pan, anchor, old, z));
}

TableVec TableViewer::centre() const {
    const TableVec visible = visible_size();
    // In the grid's coordinates, as `zoom_about` expects: a visible area of 800 × 600 gives (384,
    // 284). The toolbar is already left out of the visible size.
    return {visible.x * 0.5F - kTableMarginPx, visible.y * 0.5F - kTableMarginPx};
}

// Returns true for Escape alone; the other keys are dealt with here.
bool TableViewer::on_key(TableKey key) {
    const TableVec visible = visible_size();
    // Reads the content size when called, so End goes to the bottom of the page that `go_to_page`
    // has just chosen.
    const auto bottom_right = [&] {
        const TableVec content = content_size();
        table_layout_extent(
            {std::max(content.x - visible.x, 0.0F), std::max(content.y - visible.y, 0.0F)});
    };
    switch (key) {
        case TableKey::Plus:
        case TableKey::Equals:
            zoom_in();
            return false;
        case TableKey::Minus:
            zoom_out();
            return false;
        case TableKey::Home:
            if (paged_source) {
                go_to_page(0);
            } else {
                table_layout_extent({0, 0});
            }
            return false;
        case TableKey::End:
            if (paged_source) {
                go_to_page(page_count() - 1);
            }
            bottom_right();
            return false;
        case TableKey::PageUp:
            if (paged_source) {
                previous_page();
            } else {
                table_layout_extent({pan.x, pan.y - visible.y});
            }
            return false;
        case TableKey::PageDown:
            if (paged_source) {
                next_page();
            } else {
                table_layout_extent({pan.x, pan.y + visible.y});
            }
            return false;
        case TableKey::Escape:
            return true;
    }
    return false;
}

void TableViewer::on_wheel(TableVec delta, bool zoom_modifier, bool shift, TableVec pointer) {
    if (zoom_modifier) {
        // The exponential makes equal turns up and down cancel out, as long as neither hits a zoom
        // limit.
        zoom_about(zoom * std::exp(delta.y / 240.0F),
                   {pointer.x - kTableMarginPx, pointer.y - kTableToolbarPx - kTableMarginPx});
        return;
    }
    // Shift turns a vertical wheel sideways; a delta that already has a horizontal part is used as
    // it is.
    if (shift && delta.x == 0) {
        table_layout_extent({pan.x - delta.y, pan.y});
    } else {
        table_layout_extent({pan.x - delta.x, pan.y - delta.y});
    }
}

void TableViewer::on_pinch(TableVec pointer, float delta) {
    // The delta is relative: 0.1 at zoom 2 gives 2.2.
    zoom_about(zoom * (1 + delta),
               {pointer.x - kTableMarginPx, pointer.y - kTableToolbarPx - kTableMarginPx});
}

void TableViewer::on_press(TableVec pointer, bool alt) {
    const auto start_panning = [&] {
        drag = TableDrag::Panning;
        drag_origin = pointer;
        drag_pan_origin = pan;
    };
    // Alt pans even over a cell and keeps the selection, while a press off the grid clears it
    // before panning.
    if (alt) {
        start_panning();
        return;
    }
    if (const std::optional<TableCell> cell = cell_at(pointer.x, pointer.y, false)) {
        selection = TableSelection{*cell, *cell};
        drag = TableDrag::Selecting;
        return;
    }
    selection.reset();
    start_panning();
}

bool TableViewer::on_move(TableVec pointer, bool left_held) {
    if (drag == TableDrag::Idle) {
        return false;
    }
    // Ends a drag whose button was let go without this viewer hearing of it.
    if (!left_held) {
        drag = TableDrag::Idle;
        return true;
    }
    if (drag == TableDrag::Panning) {
        // Measured from the press, not from the last move, so clamping at an edge adds no drift. A
        // drag from x = 300 to 260 with a pan of 100 gives 140.
        table_layout_extent({drag_pan_origin.x + drag_origin.x - pointer.x,
                             drag_pan_origin.y + drag_origin.y - pointer.y});
        return true;
    }
    // Clamped, so a pointer dragged off the grid selects up to the nearest edge cell; a page
    // without rows gives no cell and the focus stays.
    if (const std::optional<TableCell> cell = cell_at(pointer.x, pointer.y, true);
        cell && selection) {
        selection->focus = *cell;
    }
    return true;
}

}  // namespace mirvok::window
