// What the list benchmarks share: a wheel step down on a viewport, the viewport's rows rendered
// into an image (their layouts first), a run of timed wheel steps, and the 99th percentile of
// the frame times.
#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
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

// `steps` wheel steps down the list from its top, the viewport rendered after each: each step's
// time in ms is appended to `frames` (the return to the top and its render are not timed).
template <class State, class List>
void timed_wheel_steps(State& state, List& list, QImage& image, int steps,
                       std::vector<double>& frames) {
    state.PauseTiming();
    list.set_scroll_y(0);
    render_viewport(list, image);
    state.ResumeTiming();
    for (int i = 0; i < steps; ++i) {
        const auto start = std::chrono::steady_clock::now();
        wheel_down(list.viewport());
        render_viewport(list, image);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
}

inline double p99_ms(std::vector<double>& frames) {
    std::ranges::sort(frames);
    return frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}

}  // namespace mirvok::bench
