// The dispatcher over Linux epoll, with a timer table read against a replaceable clock.
//
// Delivery rules: timers run only inside `poll`, in id order among those due at one reading of
// the clock; timers scheduled by a running timer wait for the next pass. I/O readiness handlers
// and posted completions also run only inside `poll`, at most 64 of them per call, so a busy
// socket cannot keep the caller inside. A handler or completion removed before it runs never
// runs; destroying the dispatcher drops every timer and posted completion without running it.
// A watch made as a wake-up ends a waiting poll like any other but is not work of its own: it
// leaves poll's result as the rest of the call makes it. The dispatcher must outlive the
// connections that watch descriptors with it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "net/clock.hpp"
#include "net/dispatcher.hpp"
#include "std_compat/expected.hpp"

namespace qv::net {

using WatchId = std::uint64_t;
// Called with the epoll event bits (EPOLLIN, EPOLLOUT, EPOLLERR, EPOLLHUP) of the descriptor.
using IoHandler = std::function<void(std::uint32_t events)>;
enum class Readiness { work, wake_up };

class EpollDispatcher final : public Dispatcher {
  public:
    inline static constexpr int kMaxCompletionsPerPoll = 64;

    static mirvok::expected<std::unique_ptr<EpollDispatcher>, std::error_code> create(
        const Clock& clock = steady_clock());
    ~EpollDispatcher() override;
    EpollDispatcher(const EpollDispatcher&) = delete;
    EpollDispatcher& operator=(const EpollDispatcher&) = delete;

    TimerId schedule(std::int64_t delay_ms, std::function<void()> callback) override;
    std::size_t cancel(TimerId id) override;
    bool poll(std::int32_t timeout_ms) override;

    // Readiness of `fd` for `events` (level-triggered unless they ask otherwise); the handler
    // runs inside `poll`.
    mirvok::expected<WatchId, std::error_code> watch(int fd, std::uint32_t events,
                                                     IoHandler handler,
                                                     Readiness readiness = Readiness::work);
    mirvok::expected<void, std::error_code> modify(WatchId id, std::uint32_t events);
    // Must come before the descriptor is closed. Pending readiness of it is forgotten.
    void unwatch(WatchId id);
    // Runs `completion` inside the next `poll` (an operation that finished without waiting).
    void post(std::function<void()> completion);

  private:
    struct Timer {
        std::int64_t deadline_ns = 0;
        std::function<void()> callback;
    };
    struct Watch {
        int fd = -1;
        IoHandler handler;
        Readiness readiness = Readiness::work;
    };
    struct Ran {
        int handled = 0;  // against the per-poll budget
        int work = 0;     // what counts in poll's result
    };

    EpollDispatcher(int epoll_fd, const Clock& clock);
    bool run_due_timers();
    int wait_ms(std::int32_t timeout_ms) const;
    int run_posted(int budget);
    Ran run_ready(int wait, int budget);

    int epoll_fd_;
    const Clock& clock_;
    std::map<TimerId, Timer> timers_;
    TimerId next_timer_id_ = 1;
    std::unordered_map<WatchId, std::shared_ptr<Watch>> watches_;
    WatchId next_watch_id_ = 1;
    std::deque<std::function<void()>> posted_;
};

}  // namespace qv::net
