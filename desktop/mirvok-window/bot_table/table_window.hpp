// `TableWindow`: the view of the bot table viewer window. A 54 px toolbar (previous page, the
// status line, "加载中…", the retry button, next page, then the export's status, "导出 Excel",
// zoom out, the zoom in per cent, zoom in and close) over one painted canvas that builds only the
// visible rows (+ 2) and columns of the current page: never a widget per cell. It owns the
// `TableViewer` state and maps Qt's input onto its rules: keys by name with modifiers ignored (the
// eight handled keys stop, others pass on), the wheel in pixels (zoom with Ctrl or Meta), presses,
// moves over the canvas and any release. A page is asked for through the feature's weak handle; its
// one answer is awaited off the UI thread and applied only while this view lives. UI thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "mirvok-window/bot_table/table_viewer.hpp"

class QLabel;

namespace mirvok::components {
class Button;
}  // namespace mirvok::components

namespace mirvok::window {

class TableViewerFeature;
class TableCanvas;

// What a viewer opens with.
struct TableViewerData {
    BotTableRows rows;
    std::vector<float> column_widths;
    std::optional<PagedTableSource> paged;
};

class TableWindow final : public QWidget {
  public:
    TableWindow(TableViewerFeature& feature, TableViewerData data, QWidget* parent);

    // Focuses the canvas and asks for the first page once the window exists.
    void start();
    // Draws the state again: the toolbar's texts and enabling, and the canvas.
    void sync();
    TableViewer& state() { return state_; }
    const TableViewer& state() const { return state_; }
    TableCanvas& canvas() const { return *canvas_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool request_page(const PagedTableSource& source, std::uint64_t page);
    std::optional<TablePageReceiver> fetch_page(const PagedTableSource& source, std::uint64_t page);
    void export_excel();
    void close_window();

    QPointer<QObject> alive_;  // the feature's lifetime object
    TableViewerFeature* feature_;
    TableViewer state_;
    QWidget* toolbar_ = nullptr;
    components::Button* previous_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* loading_ = nullptr;
    components::Button* retry_ = nullptr;
    components::Button* next_ = nullptr;
    QLabel* export_status_ = nullptr;
    components::Button* export_ = nullptr;
    components::Button* zoom_reset_ = nullptr;
    TableCanvas* canvas_ = nullptr;
};

// The grid canvas below the toolbar; window points are canvas points moved down by 54 px.
class TableCanvas final : public QWidget {
  public:
    TableCanvas(TableWindow& owner, QWidget* parent);
    // The cells built by the last paint: rows × columns.
    std::size_t built_cells() const { return built_cells_; }

  protected:
    // A touchpad's pinch, where the platform delivers it as a zoom gesture.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void follow_drag_cursor();
    TableWindow& owner_;
    std::size_t built_cells_ = 0;
};

// Paints the visible part of `state`'s current page into a canvas of the state's window size
// less the toolbar; answers the cells built.
std::size_t paint_table_canvas(QPainter& painter, const TableViewer& state);

}  // namespace mirvok::window
