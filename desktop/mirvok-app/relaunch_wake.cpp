/*
 * Turns readiness of the relaunch descriptor into raising the main window: the notifier calls
 * on_ready, which drains the descriptor and then the channel, passing a freshly asked target to
 * wake_main_window for each wake-up.
 */
#include "mirvok-app/relaunch_wake.hpp"

#include <unistd.h>

#include <cstdint>

namespace mirvok::app {

void wake_main_window(RelaunchTarget* target) {
    if (target == nullptr) {
        return;
    }
    if (target->restore_pending() && !target->signed_in()) {
        return;
    }
    target->bring_window_to_front();
}

void FrameRelaunchTarget::bring_window_to_front() {
    if (frame_.isNull()) {
        return;
    }
    if (frame_->isMinimized()) {
        // Clears just the minimised bit, so a window that was maximised before comes back
        // maximised.
        frame_->setWindowState((frame_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    frame_->show();
    frame_->raise();
    frame_->activateWindow();
}

RelaunchWakeTask::RelaunchWakeTask(int wake_fd, core::Receiver<WakeUp> wakes,
                                   std::function<RelaunchTarget*()> target)
    : wake_fd_(wake_fd),
      wakes_(std::move(wakes)),
      target_(std::move(target)),
      notifier_(std::make_unique<QSocketNotifier>(wake_fd, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { on_ready(); });
}

void RelaunchWakeTask::on_ready() {
    std::uint64_t count = 0;
    // Left unread, the descriptor would stay readable and the notifier would keep firing.
    [[maybe_unused]] const auto got = ::read(wake_fd_, &count, sizeof count);
    for (;;) {
        auto wake = wakes_.try_receive();
        if (!wake) {
            if (wake.error() == core::ReceiveError::Ended) {
                // Nothing more can arrive, so later readiness must not call this again.
                notifier_->setEnabled(false);
            }
            return;
        }
        wake_main_window(target_ ? target_() : nullptr);
    }
}

}  // namespace mirvok::app
