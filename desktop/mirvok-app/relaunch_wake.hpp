// The UI-thread side of the relaunch: each wake-up from the watcher brings the main window to
// the front, unless a saved sign-in is still being restored (the window shows itself then).
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <functional>
#include <memory>

#include "mirvok-app/relaunch.hpp"

namespace mirvok::app {

// What a wake-up needs of the main window.
class RelaunchTarget {
  public:
    virtual ~RelaunchTarget() = default;
    virtual bool restore_pending() const = 0;
    virtual bool signed_in() const = 0;
    // Restores a minimised window, shows a hidden one and brings it to the foreground.
    virtual void bring_window_to_front() = 0;
};

// The step of one wake-up; a missing window ("window not found") drops it silently.
void wake_main_window(RelaunchTarget* target);

// The main window frame as a target until the chat window takes its place: restore-pending is
// the saved-record flag, nobody is ever signed in.
class FrameRelaunchTarget final : public RelaunchTarget {
  public:
    FrameRelaunchTarget(QWidget* frame, bool restore_pending)
        : frame_(frame), restore_pending_(restore_pending) {}
    bool restore_pending() const override { return restore_pending_; }
    bool signed_in() const override { return false; }
    void bring_window_to_front() override;
    bool exists() const { return !frame_.isNull(); }

  private:
    QPointer<QWidget> frame_;
    bool restore_pending_;
};

// Watches the guard's eventfd on the UI thread and runs `wake_main_window` per wake-up taken
// from the channel; `target` is asked anew each time (none once the window is gone). Ends
// when the channel ends. Must not outlive the guard whose eventfd it watches.
class RelaunchWakeTask {
  public:
    RelaunchWakeTask(int wake_fd, core::Receiver<WakeUp> wakes,
                     std::function<RelaunchTarget*()> target);

  private:
    void on_ready();

    int wake_fd_;
    core::Receiver<WakeUp> wakes_;
    std::function<RelaunchTarget*()> target_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mirvok::app
