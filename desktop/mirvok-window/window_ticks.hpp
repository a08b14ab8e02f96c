// The window's two periodic checks: the 30-second maintenance tick and the 10-second status
// tick (the tick bodies are `ChatWindow::run_maintenance_tick` and `run_status_tick`).
//
// `WindowTicker` is the rhythm: a single-shot timer armed one interval after construction and
// re-armed only after each tick has run, so the period is the interval plus the tick's own time.
// It belongs to its record; it stops for good at the first due tick that finds the window gone or
// closed, or the application quitting. Everything the ticks submit goes straight to the worker;
// a refusal shows nothing and is retried by a later tick only where a flag records it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace mirvok::window {

class MainWindow;

struct TickIntervals {
    std::chrono::milliseconds maintenance{30'000};
    std::chrono::milliseconds status{10'000};
};

class WindowTicker final : public QObject {
  public:
    WindowTicker(QObject* owner, QPointer<MainWindow> window, std::chrono::milliseconds interval,
                 std::function<void()> tick);

    bool running() const { return running_; }
    std::size_t ticks() const { return ticks_; }

  private:
    void fire();

    QPointer<MainWindow> window_;
    std::function<void()> tick_;
    QTimer timer_;
    bool running_ = true;
    std::size_t ticks_ = 0;
};

}  // namespace mirvok::window
