// A bounded queue between the real-time thread and a connection task on the shared run time.
//
// The real-time thread only uses the calls that never wait. The task's side never blocks a
// run-time thread either: when the queue is full (for its producer) or empty (for its
// consumer) it leaves a wake-up, which the other side runs once it has made room, added an
// item or closed its end; the wake-up only posts work to the task's strand.
//
// Several loops of one task may wait on the same side (a reader and a writer both pushing
// events): every waiting wake-up runs at the next change, and a woken loop simply tries again.
//
// Each end closes on its own: closing the sending end lets the consumer drain what is queued and
// then see the end; closing the receiving end discards the queue and refuses later pushes.
// `Sender` and `Receiver` own one end each and close it when they go.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace mirvok::core::transport {

using Wake = std::function<void()>;

template <class T>
class LineQueue {
  public:
    enum class Status { done, waiting, closed };

    explicit LineQueue(std::size_t capacity) : capacity_(capacity) {}

    // done: `value` was moved in. waiting: the queue is full; `value` stays with the caller and
    // `wake` (if any) runs once there is room or the queue closed. closed: the receiving end is
    // gone; `value` stays with the caller.
    Status push(T& value, Wake wake = {}) {
        std::vector<Wake> waiters;
        {
            const std::lock_guard lock(mutex_);
            if (receiver_closed_ || sender_closed_) {
                return Status::closed;
            }
            if (items_.size() >= capacity_) {
                wait(std::move(wake));
                return Status::waiting;
            }
            items_.push_back(std::move(value));
            note_change();
            waiters.swap(waiters_);
        }
        run(waiters);
        return Status::done;
    }

    // done: the next item is in `out`. waiting: nothing queued now; `wake` (if any) runs once
    // an item arrives or an end closes. closed: the sending end is gone and everything it queued
    // was taken, or the receiving end was closed.
    Status take(std::optional<T>& out, Wake wake = {}) {
        // A caller that leaves no wake-up may ask as often as it likes without taking the lock
        // from the other side while nothing is there.
        if (!wake && idle_.load(std::memory_order_acquire)) {
            return Status::waiting;
        }
        std::vector<Wake> waiters;
        {
            const std::lock_guard lock(mutex_);
            if (receiver_closed_) {
                return Status::closed;
            }
            if (items_.empty()) {
                if (sender_closed_) {
                    return Status::closed;
                }
                wait(std::move(wake));
                return Status::waiting;
            }
            out.emplace(std::move(items_.front()));
            items_.pop_front();
            note_change();
            waiters.swap(waiters_);
        }
        run(waiters);
        return Status::done;
    }

    // True when the queue holds fewer than `limit` items besides `others`; otherwise `wake`
    // runs at the next change.
    bool fits_below(std::size_t limit, std::size_t others, Wake wake) {
        const std::lock_guard lock(mutex_);
        if (items_.size() + others < limit) {
            return true;
        }
        wait(std::move(wake));
        return false;
    }

    std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return items_.size();
    }

    // True when a push now would not be taken (full, or either end closed).
    bool refuses_push() const {
        const std::lock_guard lock(mutex_);
        return receiver_closed_ || sender_closed_ || items_.size() >= capacity_;
    }

    void close_sending() {
        close([this] { sender_closed_ = true; });
    }
    void close_receiving() {
        close([this] {
            receiver_closed_ = true;
            items_.clear();
        });
    }

  private:
    template <class Change>
    void close(Change change) {
        std::vector<Wake> waiters;
        {
            const std::lock_guard lock(mutex_);
            change();
            note_change();
            waiters.swap(waiters_);
        }
        run(waiters);
    }
    // Under the lock: whether a take would find nothing and no end closed.
    void note_change() {
        idle_.store(items_.empty() && !sender_closed_ && !receiver_closed_,
                    std::memory_order_release);
    }
    void wait(Wake wake) {
        if (wake) {
            waiters_.push_back(std::move(wake));
        }
    }
    static void run(const std::vector<Wake>& waiters) {
        for (const Wake& wake : waiters) {
            wake();
        }
    }

    mutable std::mutex mutex_;
    std::deque<T> items_;
    std::size_t capacity_;
    bool sender_closed_ = false;
    bool receiver_closed_ = false;
    std::vector<Wake> waiters_;  // run and dropped at the next change
    std::atomic<bool> idle_{true};
};

// Owns one end of a shared queue and closes it when it goes.
template <class T, bool Sending>
class QueueEnd {
  public:
    QueueEnd() = default;
    explicit QueueEnd(std::shared_ptr<LineQueue<T>> queue) : queue_(std::move(queue)) {}
    QueueEnd(QueueEnd&& other) noexcept = default;
    QueueEnd& operator=(QueueEnd&& other) noexcept {
        if (this != &other) {
            reset();
            queue_ = std::move(other.queue_);
        }
        return *this;
    }
    QueueEnd(const QueueEnd&) = delete;
    QueueEnd& operator=(const QueueEnd&) = delete;
    ~QueueEnd() { reset(); }

    void reset() {
        if (queue_) {
            if constexpr (Sending) {
                queue_->close_sending();
            } else {
                queue_->close_receiving();
            }
            queue_.reset();
        }
    }
    explicit operator bool() const { return queue_ != nullptr; }
    // The queue itself, for loops of the owner's task; holding it does not keep the end open.
    const std::shared_ptr<LineQueue<T>>& queue() const { return queue_; }
    LineQueue<T>* operator->() const { return queue_.get(); }

  private:
    std::shared_ptr<LineQueue<T>> queue_;
};

template <class T>
using Sender = QueueEnd<T, true>;
template <class T>
using Receiver = QueueEnd<T, false>;

// A queue of `capacity` and its two ends.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_line_queue(std::size_t capacity) {
    auto queue = std::make_shared<LineQueue<T>>(capacity);
    return {Sender<T>(queue), Receiver<T>(queue)};
}

}  // namespace mirvok::core::transport
