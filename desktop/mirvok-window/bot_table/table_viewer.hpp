// `TableViewer`: the state of the bot table viewer and every rule that changes it, without a
// widget. It pages a table 50 data rows at a time (the header repeated on each page): page 0
// shows the message's preview rows until the real page 0 arrives, another page nothing but its
// expected height. A page is cached only with exactly its expected row count; at most one
// request is in flight and none while one loads; an error answer, a closed reply or a refused
// hand-over sets `load_failed`, which the next request clears. A page's widths are measured once
// when it arrives and merged by maximum (widths only grow). Pan is always clamped into the grid
// of the current page at the current zoom for `window_size`; zoom stays within 0.5 … 4. Input
// arrives as plain values (the window maps Qt's events onto them). While an Excel export runs
// (`export_task`, table_export.hpp) paging and page requests are refused as while a page loads;
// the export alone writes `status`. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/bot_table/table_geometry.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::window {

struct PagedTableSource {
    ConversationKey conversation;
    std::string message_id;
    std::uint64_t message_seq = 0;
    std::uint64_t total_rows = 0;  // header rows included
    std::uint64_t header_rows = 0;
};

enum class TableDrag : std::uint8_t { Selecting, Panning, Idle };

struct TableSelection {
    TableCell anchor;
    TableCell focus;
    bool operator==(const TableSelection&) const = default;
};

// The keys the viewer handles, by name; every other key passes on.
enum class TableKey : std::uint8_t { Plus, Equals, Minus, Home, End, PageUp, PageDown, Escape };

using TablePageAnswer = expected<core::BotTablePage, std::string>;
using TablePageReceiver = core::Receiver<TablePageAnswer>;
// Hands request 89 for a page over: the receiving end of its one answer, or none when refused.
using TablePageFetch =
    std::function<std::optional<TablePageReceiver>(const PagedTableSource&, std::uint64_t page)>;
// The export's page: cached rows, the receiving end of its request, or nothing (refused).
using TablePageLoad = std::variant<std::monostate, TableRows, TablePageReceiver>;
// The export's outcome: a file written (true) or the dialog cancelled (false), or the failure.
using TableExportResult = expected<bool, std::string>;

// Waits for the one answer; a channel closed without one (the worker dropped the request) is an
// error with no text.
TablePageAnswer receive_table_page(TablePageReceiver& answer);

class TableExportTask;
struct TableExportPorts;

class TableViewer {
  public:
    // Hands request 89 for `page` over; true once the worker took it. Its answer comes back to
    // `apply_page_rows`.
    using PageRequest = std::function<bool(const PagedTableSource& source, std::uint64_t page)>;

    TableViewer(BotTableRows preview, std::vector<float> widths,
                std::optional<PagedTableSource> paged, PageRequest request);

    std::optional<TableSelection> selection;
    std::vector<float> column_widths;
    std::optional<PagedTableSource> paged_source;
    BotTableRows preview_rows;
    std::unordered_map<std::uint64_t, TableRows> page_cache;
    std::uint64_t page = 0;
    TableVec pan;
    TableDrag drag = TableDrag::Idle;
    TableVec drag_origin;
    TableVec drag_pan_origin;
    float zoom = 1;
    bool has_header = false;
    bool loading = false;
    bool load_failed = false;
    std::optional<std::string> status;
    std::shared_ptr<TableExportTask> export_task;
    // The window's content size, which the clamps and the zoom centre read.
    TableVec window_size{1, 1};

    TablePages pages() const;
    std::uint64_t page_count() const { return pages().page_count(); }
    bool busy() const { return loading || export_task != nullptr; }
    // The rows of the current page, not copied.
    const TableRows& page_rows() const;
    std::string status_text() const;

    void request_page();
    void apply_page_rows(TablePageAnswer answer, std::uint64_t q);
    void go_to_page(std::uint64_t target);
    void next_page() { go_to_page(page + 1); }
    void previous_page() { go_to_page(page == 0 ? 0 : page - 1); }

    // The export (table_export.cpp): starts one unless busy; the page step shows its progress
    // and answers the cached rows or the page's request; the last steps before and after the
    // workbook.
    void export_excel(const TableExportPorts& ports);
    TablePageLoad begin_page_load(std::uint64_t n, std::uint64_t pages,
                                  const PagedTableSource& source, const TablePageFetch& fetch);
    void set_export_running();
    void finish_export(TableExportResult result);

    TableVec visible_size() const { return table_visible_size(window_size.x, window_size.y); }
    TableVec content_size() const;
    // Stores `requested` clamped into the grid's scroll range.
    void table_layout_extent(TableVec requested);
    std::optional<TableCell> cell_at(float x, float y, bool clamp) const;
    // `anchor` in grid-origin coordinates.
    void zoom_about(float z, TableVec anchor);
    void zoom_in() { zoom_about(zoom * kTableZoomStep, centre()); }
    void zoom_out() { zoom_about(zoom / kTableZoomStep, centre()); }
    void reset_zoom() { zoom_about(1.0F, centre()); }

    // Input. `pointer` is a window point. A key answers whether the window closes.
    bool on_key(TableKey key);
    void on_wheel(TableVec delta, bool zoom_modifier, bool shift, TableVec pointer);
    void on_pinch(TableVec pointer, float delta);
    void on_press(TableVec pointer, bool alt);
    // Whether anything changed (an idle drag ignores moves).
    bool on_move(TableVec pointer, bool left_held);
    void on_release() { drag = TableDrag::Idle; }

  private:
    TableVec centre() const;
    void merge_widths(const TableRows& rows);
    PageRequest request_;
};

}  // namespace mirvok::window
