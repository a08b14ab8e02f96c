#include "mirvok-window/window_bounds.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>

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
    const QRect outer = frame == placement.frame
                            ? placement.outer
                            : window_placement(placement.work_area, placement.width,
                                               placement.height, frame);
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

}  // namespace mirvok::window
