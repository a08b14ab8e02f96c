// SIGTERM and SIGINT as a quit on the UI thread, as the tray's exit does it.
//
// The handlers only write one byte to a non-blocking pipe (nothing else is safe in a handler);
// a socket notifier of the UI loop reads the pipe and runs the quit step there. Made and ended on
// the UI thread; of several instances the newest gets the signals, and the end of the last one
// puts back the handlers the first replaced.
#pragma once

#include <QSocketNotifier>
#include <array>
#include <functional>
#include <memory>

namespace mirvok::app {

class QuitSignals {
  public:
    explicit QuitSignals(std::function<void()> quit);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  private:
    std::function<void()> quit_;
    std::array<int, 2> pipe_{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mirvok::app
