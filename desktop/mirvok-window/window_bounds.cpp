#include "mirvok-window/window_bounds.hpp"

#include <QCursor>
#include <QEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirvok::window {

namespace {

int whole_pixels(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(static_cast<double>(value));
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(rounded);
}

int saturating_add(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

QSize frame_of(const QWidget& window) {
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    return QSize(std::max(frame.width(), 0), std::max(frame.height(), 0));
}

}  // namespace

QRect window_placement(const QRect& work_area, float width, float height, QSize frame) {
    const int work_width = std::max(work_area.width(), 1);
    const int work_height = std::max(work_area.height(), 1);
    const int outer_width =
        std::clamp(saturating_add(whole_pixels(width), std::max(frame.width(), 0)), 1, work_width);
    const int outer_height = std::clamp(
        saturating_add(whole_pixels(height), std::max(frame.height(), 0)), 1, work_height);
    // Both differences are at least 0, so the division rounds toward zero as wanted.
    return QRect(work_area.left() + (work_width - outer_width) / 2,
                 work_area.top() + (work_height - outer_height) / 2, outer_width, outer_height);
}

void apply_window_placement(QWidget& window, const WindowPlacement& placement) {
    if (placement.was_maximised) {
        window.showNormal();
    }
    if (placement.show) {
        window.show();
    }
    const QSize frame = frame_of(window);
    const QRect outer =
        frame == placement.frame
            ? placement.outer
            : window_placement(placement.work_area, placement.width, placement.height, frame);
    window.resize(std::max(outer.width() - frame.width(), 1),
                  std::max(outer.height() - frame.height(), 1));
    window.move(outer.topLeft());
    if (placement.show) {
        window.raise();
        window.activateWindow();
    }
}

bool resize_and_center_window(QWidget& window, float width, float height, bool show) {
    QScreen* screen = window.screen();
    if (screen == nullptr) {
        return false;
    }
    const QRect work_area = screen->availableGeometry();
    const QSize frame = frame_of(window);
    const WindowPlacement placement{work_area,
                                    width,
                                    height,
                                    frame,
                                    window_placement(work_area, width, height, frame),
                                    window.isMaximized(),
                                    show};
    QPointer<QWidget> target(&window);
    QMetaObject::invokeMethod(
        &window,
        [target, placement] {
            if (target) {
                apply_window_placement(*target, placement);
            }
        },
        Qt::QueuedConnection);
    return true;
}

void resize_and_center_in_work_area(QWidget& window, float width, float height) {
    if (resize_and_center_window(window, width, height, true)) {
        return;
    }
    if (!resize_and_center_window(window, width, height, false)) {
        window.resize(std::max(whole_pixels(width), 1), std::max(whole_pixels(height), 1));
    }
    window.activateWindow();
}

void resize_and_center_quietly(QWidget& window, float width, float height) {
    if (!resize_and_center_window(window, width, height, false)) {
        window.resize(std::max(whole_pixels(width), 1), std::max(whole_pixels(height), 1));
    }
}

Qt::Edges frameless_edges(QPoint pos, QSize size, int dpi, bool maximised) {
    if (maximised) {
        return {};
    }
    const int t = std::max(1, dpi / 12);
    const int x = pos.x();
    const int y = pos.y();
    const bool bottom = y >= size.height() - t;
    const bool below_top = y >= t;
    if (x < t) {
        return bottom      ? (Qt::BottomEdge | Qt::LeftEdge)
               : below_top ? Qt::Edges(Qt::LeftEdge)
                           : Qt::Edges();
    }
    if (x < size.width() - t) {
        return bottom ? Qt::Edges(Qt::BottomEdge) : Qt::Edges();
    }
    return bottom      ? (Qt::BottomEdge | Qt::RightEdge)
           : below_top ? Qt::Edges(Qt::RightEdge)
                       : Qt::Edges();
}

namespace {

Qt::CursorShape resize_cursor(Qt::Edges edges) {
    if (edges == (Qt::BottomEdge | Qt::LeftEdge)) {
        return Qt::SizeBDiagCursor;
    }
    if (edges == (Qt::BottomEdge | Qt::RightEdge)) {
        return Qt::SizeFDiagCursor;
    }
    return edges == Qt::BottomEdge ? Qt::SizeVerCursor : Qt::SizeHorCursor;
}

}  // namespace

FramelessEdges::FramelessEdges(QWidget& window) : QObject(&window), window_(window) {
    window_.setMouseTracking(true);
    window_.installEventFilter(this);
    watch_handle();
}

void FramelessEdges::watch_handle() {
    // The platform window sees the pointer before any child widget that covers the edges.
    QWindow* handle = window_.windowHandle();
    if (handle != nullptr && handle != handle_) {
        handle_ = handle;
        handle->installEventFilter(this);
    }
}

Qt::Edges FramelessEdges::edges_at(QPointF logical) const {
    const qreal ratio = window_.devicePixelRatioF();
    const QPoint device(static_cast<int>(logical.x() * ratio),
                        static_cast<int>(logical.y() * ratio));
    const QSize size(static_cast<int>(window_.width() * ratio),
                     static_cast<int>(window_.height() * ratio));
    return frameless_edges(device, size, static_cast<int>(96 * ratio), window_.isMaximized());
}

bool FramelessEdges::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ &&
        (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)) {
        watch_handle();
    }
    if (watched != &window_ && (handle_ == nullptr || watched != handle_.data())) {
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        const Qt::Edges edges = edges_at(static_cast<QMouseEvent*>(event)->position());
        if (edges) {
            window_.setCursor(resize_cursor(edges));
            cursor_set_ = true;
        } else if (cursor_set_) {
            window_.unsetCursor();
            cursor_set_ = false;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edges_at(press->position());
        if (press->button() == Qt::LeftButton && edges && window_.windowHandle() != nullptr) {
            window_.windowHandle()->startSystemResize(edges);
            return true;
        }
    }
    return false;
}

}  // namespace mirvok::window
