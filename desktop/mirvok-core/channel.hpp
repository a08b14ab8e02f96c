// `Sender<T>` and `Receiver<T>`: the two ends of one queue between threads, bounded or unbounded,
// with any number of copies of either end.
//
// - `try_send` never waits: the value is accepted, or handed back with Full or Closed. Blocking
//   `send` waits while a bounded queue is full and fails on close. `send_replacing` never fails
//   for lack of room: on a full queue it releases the oldest waiting item.
// - `receive` waits for an item and answers the end only once the queue is drained and either
//   closed or without senders; `try_receive` and `receive_until` tell the end apart from an empty
//   queue or a passed deadline.
// - `close()` works from either end, may be repeated, answers whether this call closed the queue
//   and wakes every waiting end. Sends then fail; receivers still take what is queued.
// - When the last receiver goes, sends fail and the queued items are released.
// - No item is ever destroyed while the queue's lock is held: an item may own the sending end of
//   another queue (a reply slot), whose release takes that queue's lock.
//
// A sender wakes sleeping receivers only when there are any and none is already being woken, and
// the receivers of an unbounded queue take what is queued in batches: a busy consumer then costs
// the producer no system call and little waiting for the lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "std_compat/expected.hpp"

namespace mirvok::core {

enum class SendError : std::uint8_t { Full, Closed };
enum class ReceiveError : std::uint8_t { Empty, TimedOut, Ended };

// A refused send: why, and the value, which the caller owns again.
template <class T>
struct SendFailure {
    SendError error;
    T value;
};

template <class T>
class Sender;
template <class T>
class Receiver;

namespace channel_detail {

// First-in first-out storage that grows by doubling and never shrinks; with a bound it holds at
// most that many items and allocates once.
template <class T>
class Ring {
  public:
    Ring() = default;
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;
    ~Ring() {
        while (size_ > 0) {
            pop_front();
        }
        if (slots_) {
            std::allocator<T>{}.deallocate(slots_, capacity_);
        }
    }

    std::size_t size() const { return size_; }

    void push_back(T value) {
        if (size_ == capacity_) {
            grow(capacity_ == 0 ? 16 : capacity_ * 2);
        }
        std::construct_at(slots_ + (head_ + size_) % capacity_, std::move(value));
        ++size_;
    }

    T pop_front() {
        T* slot = slots_ + head_;
        T value = std::move(*slot);
        std::destroy_at(slot);  // a moved-from value owns nothing
        head_ = (head_ + 1) % capacity_;
        --size_;
        return value;
    }

    void swap(Ring& other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(capacity_, other.capacity_);
        std::swap(head_, other.head_);
        std::swap(size_, other.size_);
    }

    void reserve(std::size_t capacity) {
        if (capacity > capacity_) {
            grow(capacity);
        }
    }

  private:
    void grow(std::size_t capacity) {
        T* grown = std::allocator<T>{}.allocate(capacity);
        for (std::size_t i = 0; i < size_; ++i) {
            T* from = slots_ + (head_ + i) % capacity_;
            std::construct_at(grown + i, std::move(*from));
            std::destroy_at(from);
        }
        if (slots_) {
            std::allocator<T>{}.deallocate(slots_, capacity_);
        }
        slots_ = grown;
        capacity_ = capacity;
        head_ = 0;
    }

    T* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

template <class T>
struct State {
    explicit State(std::size_t bound) : capacity(bound) {
        if (bound != kUnbounded) {
            items.reserve(bound);
        }
    }

    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    // Ends a receiver can no longer expect anything from.
    bool ended() const { return closed || senders == 0; }
    bool refuses_sends() const { return closed || receivers == 0; }

    const std::size_t capacity;
    // An unbounded queue hands its items to the receivers in batches: a receiver that finds
    // `taken` empty moves everything queued there in one step, so producers and receivers
    // rarely meet on `mutex`. A bounded queue keeps every item in `items`, where its bound and
    // the replacement of a single slot apply.
    const bool batching = capacity == kUnbounded;
    // Guards `taken`. Taken before `mutex`; while `mutex` is held it is only tried, never waited
    // for.
    std::mutex take_mutex;
    Ring<T> taken;
    std::atomic<std::size_t> taken_count{0};
    std::mutex mutex;
    std::condition_variable item_ready;
    std::condition_variable room_ready;
    Ring<T> items;
    std::size_t senders = 1;
    std::size_t receivers = 1;
    std::size_t sleeping_receivers = 0;
    std::size_t receiver_wakes_pending = 0;  // at most `sleeping_receivers`
    std::size_t sleeping_senders = 0;
    bool closed = false;

    // Closes under the lock; answers whether this call did it.
    bool close_locked() {
        if (closed) {
            return false;
        }
        closed = true;
        return true;
    }

    void wake_everyone() {
        item_ready.notify_all();
        room_ready.notify_all();
    }
};

// What the two ends share: a reference to the queue, counted in `Role::count`, and what copying,
// moving and dropping an end do to that count. `Role::leave` decrements it and does what the last
// end of its kind must do.
template <class T, class Role>
class End {
  public:
    End() = default;
    End(const End& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++Role::count(*state_);
        }
    }
    End(End&& other) noexcept = default;
    End& operator=(const End& other) {
        if (this != &other) {
            End copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    End& operator=(End&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~End() { release(); }

    // Closes the queue for both ends; answers whether this call closed it.
    bool close() {
        if (!state_) {
            return false;
        }
        bool closed_now;
        {
            std::lock_guard lock(state_->mutex);
            closed_now = state_->close_locked();
        }
        if (closed_now) {
            state_->wake_everyone();
        }
        return closed_now;
    }
    std::size_t sender_count() const { return count(&State<T>::senders); }
    std::size_t receiver_count() const { return count(&State<T>::receivers); }

  protected:
    explicit End(std::shared_ptr<State<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<State<T>> state_;

  private:
    std::size_t count(std::size_t State<T>::*field) const {
        if (!state_) {
            return 0;
        }
        std::lock_guard lock(state_->mutex);
        return (*state_).*field;
    }

    void release() {
        if (state_) {
            Role::leave(*state_);
            state_.reset();
        }
    }
};

template <class T>
struct SenderRole {
    static std::size_t& count(State<T>& s) { return s.senders; }
    static void leave(State<T>& s) {
        bool last;
        {
            std::lock_guard lock(s.mutex);
            last = --s.senders == 0;
        }
        if (last) {
            s.item_ready.notify_all();  // waiting receivers see the end
        }
    }
};

template <class T>
struct ReceiverRole {
    static std::size_t& count(State<T>& s) { return s.receivers; }
    static void leave(State<T>& s) {
        Ring<T> dropped;  // released last, outside the locks
        bool last;
        {
            std::lock_guard take_lock(s.take_mutex);
            std::lock_guard lock(s.mutex);
            last = --s.receivers == 0;
            if (last) {
                dropped.swap(s.taken);
                while (s.items.size() > 0) {
                    dropped.push_back(s.items.pop_front());
                }
                s.taken_count.store(0, std::memory_order_release);
            }
        }
        if (last) {
            s.room_ready.notify_all();  // waiting senders fail now
        }
    }
};

}  // namespace channel_detail

template <class T>
class Sender : public channel_detail::End<T, channel_detail::SenderRole<T>> {
    using Base = channel_detail::End<T, channel_detail::SenderRole<T>>;
    using Base::state_;

  public:
    Sender() = default;

    // Accepted, or refused with the value handed back; never waits.
    expected<void, SendFailure<T>> try_send(T value) {
        if (!state_) {
            return unexpected(SendFailure<T>{SendError::Closed, std::move(value)});
        }
        auto& s = *state_;
        bool wake = false;
        {
            std::lock_guard lock(s.mutex);
            if (s.refuses_sends()) {
                return unexpected(SendFailure<T>{SendError::Closed, std::move(value)});
            }
            if (s.items.size() >= s.capacity) {
                return unexpected(SendFailure<T>{SendError::Full, std::move(value)});
            }
            push_locked(s, std::move(value), wake);
        }
        if (wake) {
            s.item_ready.notify_one();
        }
        return {};
    }

    // Waits while the queue is full; fails, handing the value back, once it is closed or has no
    // receiver left.
    expected<void, T> send(T value) {
        if (!state_) {
            return unexpected(std::move(value));
        }
        auto& s = *state_;
        bool wake = false;
        {
            std::unique_lock lock(s.mutex);
            while (!s.refuses_sends() && s.items.size() >= s.capacity) {
                ++s.sleeping_senders;
                s.room_ready.wait(lock);
                --s.sleeping_senders;
            }
            if (s.refuses_sends()) {
                return unexpected(std::move(value));
            }
            push_locked(s, std::move(value), wake);
        }
        if (wake) {
            s.item_ready.notify_one();
        }
        return {};
    }

    // Queues the value, releasing the oldest waiting item when the queue is full (a single slot
    // that the newest item overwrites). Fails only when the queue is closed or has no receiver.
    expected<void, T> send_replacing(T value) {
        if (!state_) {
            return unexpected(std::move(value));
        }
        auto& s = *state_;
        std::optional<T> replaced;
        bool wake = false;
        {
            std::lock_guard lock(s.mutex);
            if (s.refuses_sends()) {
                return unexpected(std::move(value));
            }
            if (s.items.size() >= s.capacity) {
                replaced.emplace(s.items.pop_front());
            }
            push_locked(s, std::move(value), wake);
        }
        if (wake) {
            s.item_ready.notify_one();
        }
        return {};  // `replaced` is released here, outside the lock
    }

    // Whether sends now fail: closed, or no receiver left.
    bool is_closed() const {
        if (!state_) {
            return true;
        }
        std::lock_guard lock(state_->mutex);
        return state_->refuses_sends();
    }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t);

    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : Base(std::move(state)) {}

    static void push_locked(channel_detail::State<T>& s, T value, bool& wake) {
        s.items.push_back(std::move(value));
        // A sleeper already woken for an earlier item takes this one too.
        wake = s.sleeping_receivers > s.receiver_wakes_pending;
        if (wake) {
            ++s.receiver_wakes_pending;
        }
    }
};

template <class T>
class Receiver : public channel_detail::End<T, channel_detail::ReceiverRole<T>> {
    using Base = channel_detail::End<T, channel_detail::ReceiverRole<T>>;
    using Base::state_;

  public:
    Receiver() = default;

    // The next item; none once the queue is drained and closed or without senders.
    std::optional<T> receive() {
        auto item = wait_for_item(std::nullopt);
        if (!item) {
            return std::nullopt;
        }
        return std::move(*item);
    }

    // The next item if one is waiting; Empty or Ended otherwise. Never waits.
    expected<T, ReceiveError> try_receive() {
        if (!state_) {
            return unexpected(ReceiveError::Ended);
        }
        bool ended = false;
        auto item = take_available(*state_, ended);
        if (!item) {
            return unexpected(ended ? ReceiveError::Ended : ReceiveError::Empty);
        }
        return std::move(*item);
    }

    // The next item, waiting at most until `deadline`; TimedOut or Ended otherwise.
    expected<T, ReceiveError> receive_until(std::chrono::steady_clock::time_point deadline) {
        return wait_for_item(deadline);
    }

    // Whether the queue was closed (it may still hold items to drain).
    bool is_closed() const {
        if (!state_) {
            return true;
        }
        std::lock_guard lock(state_->mutex);
        return state_->closed;
    }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t);

    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : Base(std::move(state)) {}

    // Takes the oldest item without waiting. Without one, `ended` tells whether none can come.
    static std::optional<T> take_available(channel_detail::State<T>& s, bool& ended) {
        std::optional<T> item;
        if (s.batching) {
            bool wake_receiver = false;
            {
                std::lock_guard take_lock(s.take_mutex);
                if (s.taken.size() == 0) {
                    std::lock_guard lock(s.mutex);
                    s.taken.swap(s.items);
                    s.taken_count.store(s.taken.size(), std::memory_order_release);
                    ended = s.taken.size() == 0 && s.ended();
                    wake_receiver = s.taken.size() > 1 && s.sleeping_receivers > 0;
                }
                if (s.taken.size() == 0) {
                    return std::nullopt;
                }
                item.emplace(s.taken.pop_front());
                s.taken_count.fetch_sub(1, std::memory_order_acq_rel);
            }
            if (wake_receiver) {
                s.item_ready.notify_one();  // the rest of the batch is there for another receiver
            }
            return item;
        }
        bool wake_sender = false;
        {
            std::lock_guard lock(s.mutex);
            if (s.items.size() == 0) {
                ended = s.ended();
                return std::nullopt;
            }
            item.emplace(s.items.pop_front());
            wake_sender = s.sleeping_senders > 0;
        }
        if (wake_sender) {
            s.room_ready.notify_one();
        }
        return item;
    }

    static bool nothing_to_take(channel_detail::State<T>& s) {
        return s.items.size() == 0 && s.taken_count.load(std::memory_order_acquire) == 0 &&
               !s.ended();
    }

    expected<T, ReceiveError> wait_for_item(
        std::optional<std::chrono::steady_clock::time_point> deadline) {
        if (!state_) {
            return unexpected(ReceiveError::Ended);
        }
        auto& s = *state_;
        for (;;) {
            bool ended = false;
            if (auto item = take_available(s, ended)) {
                return std::move(*item);
            }
            if (ended) {
                return unexpected(ReceiveError::Ended);
            }
            std::unique_lock lock(s.mutex);
            while (nothing_to_take(s)) {
                ++s.sleeping_receivers;
                std::cv_status status = std::cv_status::no_timeout;
                if (deadline) {
                    status = s.item_ready.wait_until(lock, *deadline);
                } else {
                    s.item_ready.wait(lock);
                }
                --s.sleeping_receivers;
                if (s.receiver_wakes_pending > 0) {
                    --s.receiver_wakes_pending;
                }
                if (status == std::cv_status::timeout && nothing_to_take(s)) {
                    return unexpected(ReceiveError::TimedOut);
                }
            }
            // Woken for a new item: take it under the lock already held, when that is simple.
            if (s.items.size() == 0) {
                continue;
            }
            if (!s.batching) {
                T item = s.items.pop_front();
                const bool wake_sender = s.sleeping_senders > 0;
                lock.unlock();
                if (wake_sender) {
                    s.room_ready.notify_one();
                }
                return expected<T, ReceiveError>(std::move(item));
            }
            std::unique_lock take_lock(s.take_mutex, std::try_to_lock);  // never waits here
            if (take_lock.owns_lock() && s.taken.size() == 0) {
                s.taken.swap(s.items);
                T item = s.taken.pop_front();
                s.taken_count.store(s.taken.size(), std::memory_order_release);
                const bool wake_receiver = s.taken.size() > 0 && s.sleeping_receivers > 0;
                take_lock.unlock();
                lock.unlock();
                if (wake_receiver) {
                    s.item_ready.notify_one();
                }
                return expected<T, ReceiveError>(std::move(item));
            }
        }
    }
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t bound) {
    auto state = std::make_shared<channel_detail::State<T>>(bound);
    return {Sender<T>(state), Receiver<T>(std::move(state))};
}

// A queue that holds at most `capacity` items (at least 1).
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
    return make_channel<T>(capacity == 0 ? 1 : capacity);
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
    return make_channel<T>(channel_detail::State<T>::kUnbounded);
}

}  // namespace mirvok::core
