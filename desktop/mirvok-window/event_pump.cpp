/*
 * Two threads meet in `ready_` and the three flags beside it, all guarded by `lock_`; `running_`
 * and `restoring_` belong to the UI thread. `run` fills the queue and `drain` empties it, with the
 * eventfd as a mere doorbell that carries no data.
 */
#include "mirvok-window/event_pump.hpp"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include <utility>
#include <vector>

namespace mirvok::window {

EventPump::EventPump(core::EventReceiver events, bool restoring, Deliver deliver, Closing closing)
    : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      deliver_(std::move(deliver)),
      closing_(std::move(closing)),
      restoring_(restoring),
      closer_(events) {
    if (wake_fd_ < 0) {
        // Nothing could ever wake the UI loop: the window receives no events.
        closer_.close();
        running_ = false;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wake_fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        std::uint64_t count = 0;
        // Reading resets the eventfd's counter; otherwise the descriptor would stay readable and
        // the notifier would fire again and again. The count itself is not needed.
        [[maybe_unused]] const auto got = ::read(wake_fd_, &count, sizeof count);
        drain();
    });
    thread_ = std::thread([this, events = std::move(events)]() mutable { run(std::move(events)); });
}

// The order matters: closing the source lets the blocked thread end, joining it rules out a write
// to a closed descriptor, and the notifier goes before the descriptor it watches.
EventPump::~EventPump() {
    stop_source();
    if (thread_.joinable()) {
        thread_.join();
    }
    notifier_.reset();
    if (wake_fd_ >= 0) {
        ::close(wake_fd_);
    }
}

void EventPump::wake_ui() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto put = ::write(wake_fd_, &one, sizeof one);
}

void EventPump::run(core::EventReceiver events) {
    pthread_setname_np(pthread_self(), "mirvok-events");
    for (;;) {
        auto first = events.receive();
        if (!first) {
            break;
        }
        std::vector<core::EventPtr> batch;
        batch.push_back(std::move(*first));
        while (auto more = events.try_receive()) {
            batch.push_back(std::move(*more));
        }
        bool wake = false;
        {
            std::lock_guard guard(lock_);
            if (stopping_) {
                break;  // the batch goes with the loop, outside the lock
            }
            for (core::EventPtr& event : batch) {
                ready_.push_back(std::move(event));
            }
            wake_locked(wake);
        }
        if (wake) {
            wake_ui();
        }
    }
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        // The end needs a wake of its own, since the queue may be empty and `drain` would
        // otherwise not learn of it.
        source_ended_ = true;
        if (!stopping_) {
            wake_locked(wake);
        }
    }
    if (wake) {
        wake_ui();
    }
}

std::size_t EventPump::waiting() {
    std::lock_guard guard(lock_);
    return ready_.size();
}

// Call with `lock_` held. If 3 events and then 2 more are queued before the UI thread runs, the
// first call sets `wake`, the second clears it, and one `drain` takes all 5.
void EventPump::wake_locked(bool& wake) {
    wake = !wake_pending_;
    wake_pending_ = true;
}

void EventPump::drain() {
    for (;;) {
        core::EventPtr event;
        bool ended = false;
        {
            std::lock_guard guard(lock_);
            if (ready_.empty()) {
                // Cleared under the same lock that found the queue empty, so an event queued right
                // afterwards causes a new wake instead of being stranded.
                wake_pending_ = false;
                ended = source_ended_;
            } else {
                event = std::move(ready_.front());
                ready_.pop_front();
            }
        }
        if (!event) {
            if (ended && running_) {
                finish();
            }
            return;
        }
        if (!running_) {
            continue;  // dropped
        }
        // Runs without `lock_`, so the thread can keep queueing meanwhile.
        if (deliver_(std::move(event), restoring_) == Delivery::Stop) {
            stop_source();
            finish();
            return;
        }
    }
}

void EventPump::stop_source() {
    std::deque<core::EventPtr> dropped;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        // Swapped out so that the events are destroyed after the lock is released.
        dropped.swap(ready_);
    }
    closer_.close();
}

void EventPump::finish() {
    running_ = false;
    if (restoring_ && closing_) {
        closing_();
    }
}

}  // namespace mirvok::window
