/*
 * Translates Qt events into calls on the `TableViewer` held in `state_`, then redraws from the
 * result. `TableCanvas` takes the mouse, wheel and pinch; `TableWindow` takes keys, resizes and
 * the toolbar's clicks. The state announces nothing itself, so a handler that changes it calls
 * `sync()`, which refreshes the toolbar and schedules the canvas, and `paint_table_canvas` reads
 * the state again. A page request runs from the state through `request_page` and `fetch_page` to
 * the feature, and its answer comes back through `apply_page_rows` and another `sync()`. `start()`
 * must run once the window exists, since it supplies the first real size.
 */
#include "mirvok-window/bot_table/table_window.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "mirvok-components/button.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-core/channel.hpp"
#include "mirvok-window/bot_table/table_export.hpp"
#include "mirvok-window/bot_table/table_grid.hpp"
#include "mirvok-window/bot_table/table_viewer_feature.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

namespace {

using components::Button;
using components::ButtonLook;

constexpr int kTableCloseIcon = 3;

QLabel* toolbar_text(QWidget* parent) {
    auto* label = new QLabel(parent);
    // A label guesses the format by default; plain text keeps a status or error message with
    // markup characters from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(components::program_font(11, 400));
    return label;
}

Button* toolbar_button(QWidget* parent, const char* id, const QString& label) {
    auto* button = new Button(ButtonLook::Ghost, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setFont(components::program_font(13, 400));
    // The zoom reset button gets its label in `sync()` and the close button carries an icon, so
    // both come with an empty label.
    if (!label.isEmpty()) {
        button->set_label(label);
    }
    // Clicking a button leaves the focus on the canvas. The canvas does not handle keys, so they
    // go on to `TableWindow::keyPressEvent`.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

std::optional<TableKey> table_key(int key) {
    switch (key) {
        case Qt::Key_Plus:
            return TableKey::Plus;
        case Qt::Key_Equal:
            return TableKey::Equals;
        case Qt::Key_Minus:
            return TableKey::Minus;
        case Qt::Key_Home:
            return TableKey::Home;
        case Qt::Key_End:
            return TableKey::End;
        case Qt::Key_PageUp:
            return TableKey::PageUp;
        case Qt::Key_PageDown:
            return TableKey::PageDown;
        case Qt::Key_Escape:
            return TableKey::Escape;
        default:
            return std::nullopt;
    }
}

// The state's rules work in window coordinates, so canvas positions are converted before they
// reach it: with a 54 px toolbar, canvas point (10, 6) becomes (10, 60).
TableVec window_point(const QPointF& canvas_point) {
    return {static_cast<float>(canvas_point.x()),
            static_cast<float>(canvas_point.y()) + kTableToolbarPx};
}

}  // namespace

// `alive_` turns null when the feature's lifetime object is destroyed, while `feature_` would
// dangle. Check `alive_` before following `feature_` in any method that can run later.
TableWindow::TableWindow(TableViewerFeature& feature, TableViewerData data, QWidget* parent)
    : QWidget(parent),
      alive_(&feature.lifetime()),
      feature_(&feature),
      state_(std::move(data.rows), std::move(data.column_widths), std::move(data.paged),
             [this](const PagedTableSource& source, std::uint64_t page) {
                 return request_page(source, page);
             }) {
    setObjectName(QStringLiteral("bot-table-viewer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = toolbar_ = new QWidget(this);
    toolbar->setFixedHeight(static_cast<int>(kTableToolbarPx));
    auto* row = new QHBoxLayout(toolbar);
    // The bottom margin of 1 keeps the toolbar's items off the border line that `paintEvent` draws
    // in the toolbar's last pixel row.
    row->setContentsMargins(16, 0, 16, 1);
    row->setSpacing(8);
    const bool paged = state_.paged_source.has_value();
    previous_ = toolbar_button(toolbar, "bot-table-previous", QStringLiteral("上一页"));
    // Decided once: a table without a paged source has no page buttons, and `sync()` only enables
    // or disables them.
    previous_->setVisible(paged);
    row->addWidget(previous_);
    status_ = toolbar_text(toolbar);
    status_->setObjectName(QStringLiteral("bot-table-status"));
    row->addWidget(status_);
    loading_ = toolbar_text(toolbar);
    loading_->setText(QStringLiteral("加载中…"));
    row->addWidget(loading_);
    retry_ = toolbar_button(toolbar, "bot-table-retry", QStringLiteral("加载失败 · 重试"));
    row->addWidget(retry_);
    next_ = toolbar_button(toolbar, "bot-table-next", QStringLiteral("下一页"));
    next_->setVisible(paged);
    row->addWidget(next_);
    row->addStretch(1);
    export_status_ = toolbar_text(toolbar);
    export_status_->setObjectName(QStringLiteral("bot-table-export-status"));
    row->addWidget(export_status_);
    export_ = toolbar_button(toolbar, "bot-table-export", QStringLiteral("导出 Excel"));
    row->addWidget(export_);
    Button* zoom_out = toolbar_button(toolbar, "bot-table-zoom-out", QStringLiteral("缩小"));
    row->addWidget(zoom_out);
    zoom_reset_ = toolbar_button(toolbar, "bot-table-zoom-reset", {});
    row->addWidget(zoom_reset_);
    Button* zoom_in = toolbar_button(toolbar, "bot-table-zoom-in", QStringLiteral("放大"));
    row->addWidget(zoom_in);
    Button* close = toolbar_button(toolbar, "bot-table-close", {});
    close->set_icon(components::app_icon_svg(kTableCloseIcon), components::rem(1));
    close->setToolTip(QStringLiteral("关闭表格"));
    close->setAccessibleName(QStringLiteral("关闭表格"));
    row->addWidget(close);
    column->addWidget(toolbar);

    canvas_ = new TableCanvas(*this, this);
    canvas_->setObjectName(QStringLiteral("bot-table-canvas"));
    column->addWidget(canvas_, 1);

    // Wraps a parameterless state method as a click handler, so that a button's step is followed
    // by a redraw.
    const auto act = [this](void (TableViewer::*step)()) {
        return [this, step] {
            (state_.*step)();
            sync();
        };
    };
    QObject::connect(previous_, &Button::clicked, this, act(&TableViewer::previous_page));
    QObject::connect(next_, &Button::clicked, this, act(&TableViewer::next_page));
    QObject::connect(retry_, &Button::clicked, this, act(&TableViewer::request_page));
    QObject::connect(export_, &Button::clicked, this, [this] { export_excel(); });
    QObject::connect(zoom_out, &Button::clicked, this, act(&TableViewer::zoom_out));
    QObject::connect(zoom_reset_, &Button::clicked, this, act(&TableViewer::reset_zoom));
    QObject::connect(zoom_in, &Button::clicked, this, act(&TableViewer::zoom_in));
    QObject::connect(close, &Button::clicked, this, [this] { close_current_window(*this); });
}

void TableWindow::start() {
    // The size comes first, because the clamping in `sync()` reads it and the state starts with a
    // 1 × 1 window.
    state_.window_size = {static_cast<float>(width()), static_cast<float>(height())};
    canvas_->setFocus(Qt::OtherFocusReason);
    state_.request_page();
    sync();
}

void TableWindow::sync() {
    // Feeds the current pan back through its clamp: a zoom, a new page, wider columns or a resize
    // may have changed the scroll range since it was stored.
    state_.table_layout_extent(state_.pan);
    const bool busy = state_.busy();
    previous_->setEnabled(state_.page > 0 && !busy);
    // Written as `page + 1 < count` because `count - 1` would wrap around for an unsigned count of
    // zero. With three pages, next is available on pages 0 and 1 but not on 2.
    next_->setEnabled(state_.page + 1 < state_.page_count() && !busy);
    status_->setText(QString::fromStdString(state_.status_text()));
    loading_->setVisible(state_.loading);
    retry_->setVisible(state_.load_failed);
    // Loading needs no test here: a new request clears `load_failed`, which hides the button.
    retry_->setEnabled(!state_.export_task);
    export_status_->setVisible(state_.status.has_value());
    export_status_->setText(QString::fromStdString(state_.status.value_or(std::string())));
    export_->setEnabled(!busy);
    zoom_reset_->set_label(QString::fromStdString(table_zoom_label(state_.zoom)));
    // The toolbar's items move when the loading text or the retry shows or hides: placed now,
    // not on a later turn, so that what reads their places finds them there.
    toolbar_->layout()->activate();
    canvas_->update();
    update();
    // The main window's sync writes the test status line with the viewer's state.
    if (alive_) {
        feature_->services().request_render();
    }
}

std::optional<TablePageReceiver> TableWindow::fetch_page(const PagedTableSource& source,
                                                         std::uint64_t page) {
    if (!alive_) {
        return std::nullopt;
    }
    // One request gets one answer, so a capacity of 1 is enough. The reply end goes to the worker
    // and the answer end to the caller, which does the waiting.
    auto [reply, answer] = core::make_channel<TablePageAnswer>(1);
    if (!feature_->request_bot_table_page(source, page, std::move(reply))) {
        return std::nullopt;
    }
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(answer);
}

// True means only that the worker took the request; the rows come later. False reports a closed
// feature or a refused request back to the state.
bool TableWindow::request_page(const PagedTableSource& source, std::uint64_t page) {
    std::optional<TablePageReceiver> answer = fetch_page(source, page);
    if (!answer) {
        return false;
    }
    // The first lambda runs off the UI thread and therefore captures the receiver alone, not
    // `this`. The second captures `page`, so the answer is filed under the page that was asked
    // for.
    run_window_task(
        *this, [answer = std::move(*answer)]() mutable { return receive_table_page(answer); },
        [this, page](TablePageAnswer got) {
            state_.apply_page_rows(std::move(got), page);
            sync();
        });
    return true;
}

void TableWindow::export_excel() {
    if (!alive_) {
        return;
    }
    // The export gets `fetch_page` rather than `request_page`: it waits for the receiver itself,
    // and its answers do not pass through the continuation that `request_page` installs.
    state_.export_excel(
        TableExportPorts{.owner = this,
                         .prompt = feature_->save_prompt,
                         .fetch = [this](const PagedTableSource& source,
                                         std::uint64_t page) { return fetch_page(source, page); },
                         .redraw = [this] { sync(); }});
}

void TableWindow::close_window() {
    close_secondary_window(window());
}

void TableWindow::keyPressEvent(QKeyEvent* event) {
    const std::optional<TableKey> key = table_key(event->key());
    if (!key) {
        // An ignored key event travels on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    if (state_.on_key(*key)) {
        close_window();
        return;
    }
    sync();
}

void TableWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // This is the whole view's size, toolbar included; `visible_size()` derives the canvas area
    // from it. The `sync()` below then clamps the pan to the new range.
    state_.window_size = {static_cast<float>(width()), static_cast<float>(height())};
    sync();
}

void TableWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const components::Theme& theme = components::current_theme();
    painter.fillRect(rect(), theme.color(components::Role::Background));
    painter.fillRect(QRect(0, static_cast<int>(kTableToolbarPx) - 1, width(), 1),
                     theme.color(components::Role::Border));
}

TableCanvas::TableCanvas(TableWindow& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and the hover cursor chosen in
    // `mouseMoveEvent` would not change.
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
}

// Cuts the current page down to the visible run of rows and columns and paints only that. The
// spans point into the state's own vectors, so the grid must not outlive this call or a change to
// the state.
std::size_t paint_table_canvas(QPainter& painter, const TableViewer& state) {
    const TableRows& rows = state.page_rows();
    const TableVec visible = state.visible_size();
    const TableWindowRun run =
        table_visible_run(state.column_widths, state.zoom, rows.size(), state.pan, visible);
    TableGrid grid;
    grid.rows = std::span<const TableRow>(rows.data() + run.first_row, run.end_row - run.first_row);
    grid.widths = std::span<const float>(state.column_widths.data() + run.first_column,
                                         run.end_column - run.first_column);
    // `first_column` and `first_row` tell the painter where the slice lies in the page, whereas
    // the selection is not shifted to the slice.
    grid.first_column = run.first_column;
    grid.zoom = state.zoom;
    grid.first_row = run.first_row;
    grid.selection = state.selection;
    const float r = kTableRowPx * state.zoom;
    // The slice starts at its unscrolled position less the pan. With `first_row` 10, a scaled row
    // height of 30 and `pan.y` 310, its top lies 10 px above the margin line, so row 10 is partly
    // scrolled off.
    const QPointF origin(kTableMarginPx + run.x0 - state.pan.x,
                         kTableMarginPx + static_cast<float>(run.first_row) * r - state.pan.y);
    paint_table_grid(painter, origin, grid);
    return grid.rows.size() * grid.widths.size();
}

bool TableCanvas::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // Only the zoom gesture is consumed; other native gestures fall through to
        // `QWidget::event`. Qt gives the value as an increment since the last event, not as a
        // total scale.
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            owner_.state().on_pinch(window_point(gesture->position()),
                                    static_cast<float>(gesture->value()));
            owner_.sync();
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TableCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    built_cells_ = paint_table_canvas(painter, owner_.state());
}

void TableCanvas::follow_drag_cursor() {
    setCursor(owner_.state().drag == TableDrag::Panning ? Qt::ClosedHandCursor
                                                        : Qt::OpenHandCursor);
}

void TableCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setFocus(Qt::MouseFocusReason);
    owner_.state().on_press(window_point(event->position()),
                            event->modifiers().testFlag(Qt::AltModifier));
    // Must follow `on_press`, which decides the kind of drag that the cursor shows.
    follow_drag_cursor();
    owner_.sync();
}

void TableCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Qt's grab keeps sending moves while the pointer is outside: those are ignored.
    if (!rect().contains(event->position().toPoint())) {
        return;
    }
    TableViewer& state = owner_.state();
    const TableVec at = window_point(event->position());
    // Hovering changes only the cursor, so it returns without a `sync()` and its repaint.
    if (state.drag == TableDrag::Idle) {
        setCursor(state.cell_at(at.x, at.y, false) ? Qt::CrossCursor : Qt::OpenHandCursor);
        return;
    }
    // A move event's `button()` is always `NoButton`; the held buttons are found in `buttons()`.
    if (state.on_move(at, event->buttons().testFlag(Qt::LeftButton))) {
        follow_drag_cursor();
        owner_.sync();
    }
}

void TableCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // No bounds check here, unlike for moves: Qt's grab also delivers a release outside the
    // canvas, and the drag has to end there too.
    owner_.state().on_release();
    follow_drag_cursor();
    owner_.sync();
}

void TableCanvas::wheelEvent(QWheelEvent* event) {
    // Touchpads may report pixels, while a plain mouse wheel leaves `pixelDelta` null and reports
    // only angles, so both are passed on with the user's lines-per-notch setting.
    const TableVec delta = table_wheel_delta(
        {static_cast<float>(event->pixelDelta().x()), static_cast<float>(event->pixelDelta().y())},
        {static_cast<float>(event->angleDelta().x()), static_cast<float>(event->angleDelta().y())},
        QApplication::wheelScrollLines());
    const Qt::KeyboardModifiers mods = event->modifiers();
    // On macOS Qt reports Command as Control and the Control key as Meta; testing for both lets
    // either key zoom.
    owner_.state().on_wheel(delta, mods & (Qt::ControlModifier | Qt::MetaModifier),
                            mods.testFlag(Qt::ShiftModifier), window_point(event->position()));
    event->accept();
    owner_.sync();
}

}  // namespace mirvok::window
