#include "mirvok-window/event_pump.hpp"

#include <QMetaObject>

#include <pthread.h>

#include <utility>
#include <vector>

namespace mirvok::window {

EventPump::EventPump(core::EventReceiver events, bool restoring, Deliver deliver, Closing closing)
    : deliver_(std::move(deliver)),
      closing_(std::move(closing)),
      restoring_(restoring),
      closer_(events) {
    thread_ = std::thread([this, events = std::move(events)]() mutable { run(std::move(events)); });
}

EventPump::~EventPump() {
    stop_source();
    if (thread_.joinable()) {
        thread_.join();
    }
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
            QMetaObject::invokeMethod(&context_, [this] { drain(); }, Qt::QueuedConnection);
        }
    }
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        source_ended_ = true;
        if (!stopping_) {
            wake_locked(wake);
        }
    }
    if (wake) {
        QMetaObject::invokeMethod(&context_, [this] { drain(); }, Qt::QueuedConnection);
    }
}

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
