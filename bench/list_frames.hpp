// What the list benchmarks share: a wheel step down on a viewport, the viewport's rows rendered
// into an image (their layouts first), and the 99th percentile of the frame times.
#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

#include "mirvok-components/theme.hpp"

namespace mirvok::bench {

inline void wheel_down(QWidget* target) {
    const QPointF at(10, 10);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

inline void render_viewport(QAbstractScrollArea& list, QImage& image) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    image.fill(mirvok::components::current_theme().color(mirvok::components::Role::Background));
    list.viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

inline double p99_ms(std::vector<double>& frames) {
    std::ranges::sort(frames);
    return frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}

}  // namespace mirvok::bench
