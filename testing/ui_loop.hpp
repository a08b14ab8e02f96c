// Turning a test's Qt UI loop until a condition holds or a deadline passes, asleep between
// events: a loop of processEvents calls returns at once when nothing is queued, so a wait spun
// the CPU for its whole length. A timer wakes the loop every few milliseconds to ask again, for
// a condition that another thread changes without posting an event. Answers the condition.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace mirvok::testing {

template <class Condition>
bool turn_ui_loop_until(Condition done, std::chrono::milliseconds deadline) {
    QTimer wake;
    wake.start(std::chrono::milliseconds(5));
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < deadline.count()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

}  // namespace mirvok::testing
