// `EventPump`: carries the worker's events to the UI thread in arrival order.
//
// A thread named "mirvok-events" blocks on the receiver, moves each batch of ready events into a
// locked queue and wakes the UI thread once per batch through an eventfd that the UI loop
// watches (a wake already pending covers the next batch). The UI thread then hands the events to
// `deliver` one by one until the queue is empty. The pump ends when the worker's queue ends or when
// `deliver` answers Stop (the application is quitting, the main window is closed, the record is
// gone); the current and every queued event are then dropped. After the end, `closing` runs on the
// UI thread only while the restore byte is still set. Destroying the pump closes the receiver,
// joins the thread and drops what is queued, without the closing step. `deliver` must not destroy
// the pump while it runs.
#pragma once

#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "mirvok-core/threads/queues.hpp"

namespace mirvok::window {

class EventPump {
  public:
    enum class Delivery : bool { Delivered, Stop };
    using Deliver = std::function<Delivery(core::EventPtr event, bool& restoring)>;
    using Closing = std::function<void()>;

    // Starts the thread; called on the UI thread.
    EventPump(core::EventReceiver events, bool restoring, Deliver deliver, Closing closing);
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;
    ~EventPump();

    // The restore byte: set while a saved sign-in is being restored. UI thread only.
    bool& restoring() { return restoring_; }
    bool running() const { return running_; }
    // Events moved off the worker's queue and not yet delivered.
    std::size_t waiting();

  private:
    void run(core::EventReceiver events);
    void wake_locked(bool& wake);
    void wake_ui();
    void drain();
    void stop_source();
    void finish();

    // The thread's wake-up for the UI loop; both go once the thread is joined.
    int wake_fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    Deliver deliver_;
    Closing closing_;
    bool restoring_;
    bool running_ = true;
    // Closes the worker's queue from the UI thread.
    core::EventReceiver closer_;

    std::mutex lock_;
    std::deque<core::EventPtr> ready_;
    bool wake_pending_ = false;
    bool source_ended_ = false;
    bool stopping_ = false;

    std::thread thread_;
};

}  // namespace mirvok::window
