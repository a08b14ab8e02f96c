/*
 * Runs timers, descriptor handlers and posted completions on the thread that calls poll. One call
 * runs due timers, then alternates posted completions and epoll events until a round finds neither
 * or the budget is spent, then runs due timers again. Timers and watches sit in tables under ids
 * that only grow, and each is looked up again just before it runs, so one callback can remove
 * another.
 */
#include "net/epoll_dispatcher.hpp"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>
#include <vector>

namespace qv::net {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

std::error_code last_error() {
    return {errno, std::system_category()};
}

// Delays are clamped to about 146 years either way, so a deadline never overflows.
std::int64_t deadline_after(std::int64_t now_ns, std::int64_t delay_ms) {
    constexpr std::int64_t kMaxDelayMs = std::numeric_limits<std::int64_t>::max() / 2 / kNsPerMs;
    return now_ns + std::clamp(delay_ms, -kMaxDelayMs, kMaxDelayMs) * kNsPerMs;
}

}  // namespace

mirvok::expected<std::unique_ptr<EpollDispatcher>, std::error_code> EpollDispatcher::create(
    const Clock& clock) {
    const int fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0) {
        return mirvok::unexpected(last_error());
    }
    return std::unique_ptr<EpollDispatcher>(new EpollDispatcher(fd, clock));
}

EpollDispatcher::EpollDispatcher(int epoll_fd, const Clock& clock)
    : epoll_fd_(epoll_fd), clock_(clock) {}

EpollDispatcher::~EpollDispatcher() {
    ::close(epoll_fd_);
}

TimerId EpollDispatcher::schedule(std::int64_t delay_ms, std::function<void()> callback) {
    const TimerId id = next_timer_id_++;
    timers_.emplace(id, Timer{deadline_after(clock_.now_ns(), delay_ms), std::move(callback)});
    return id;
}

std::size_t EpollDispatcher::cancel(TimerId id) {
    return timers_.erase(id);
}

bool EpollDispatcher::run_due_timers() {
    const std::int64_t now = clock_.now_ns();
    // Ids are collected before anything runs, because callbacks may add or remove timers. The map
    // is ordered by id, not deadline: with timer 1 due at 4 ms and timer 2 at 3 ms, a pass at 5 ms
    // runs 1 first.
    std::vector<TimerId> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.deadline_ns <= now) {
            due.push_back(id);
        }
    }
    bool ran = false;
    for (const TimerId id : due) {
        // Extracting takes the timer out of the table but keeps its callback alive while it runs,
        // so a callback that cancels its own id just gets 0.
        auto node = timers_.extract(id);  // an earlier callback may have cancelled it
        if (node.empty()) {
            continue;
        }
        node.mapped().callback();
        ran = true;
    }
    return ran;
}

int EpollDispatcher::wait_ms(std::int32_t timeout_ms) const {
    if (!posted_.empty()) {
        return 0;
    }
    if (timers_.empty()) {
        return timeout_ms < 0 ? -1 : timeout_ms;
    }
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const auto& [id, timer] : timers_) {
        earliest = std::min(earliest, timer.deadline_ns);
    }
    const std::int64_t now = clock_.now_ns();
    // A negative timeout reads as a huge unsigned one, so it gives way to the next timer.
    const std::int64_t until_timer =
        earliest <= now ? 0 : (earliest - now) / kNsPerMs;  // truncated toward zero
    // With a timeout of -1 the cast gives 4294967295, so a timer 2.7 ms away yields a wait of 2. A
    // timeout of 1 would win over that timer and yield 1.
    std::int64_t wait = std::min<std::int64_t>(until_timer, static_cast<std::uint32_t>(timeout_ms));
    wait = std::min<std::int64_t>(wait, INT_MAX);
    return wait < 1 ? 0 : static_cast<int>(wait);
}

int EpollDispatcher::run_posted(int budget) {
    int ran = 0;
    while (ran < budget && !posted_.empty()) {
        // Moved out and popped before the call, since the completion may post more; those run in
        // the same loop while budget remains.
        std::function<void()> completion = std::move(posted_.front());
        posted_.pop_front();
        completion();
        ++ran;
    }
    return ran;
}

EpollDispatcher::Ran EpollDispatcher::run_ready(int wait, int budget) {
    std::array<epoll_event, kMaxCompletionsPerPoll> events{};
    const int n = ::epoll_wait(epoll_fd_, events.data(), budget, wait);
    if (n <= 0) {
        return {};  // time-out or an interrupted wait
    }
    // The whole batch counts against the budget, even events skipped below, while work counts only
    // handlers that ran for a watch of kind work.
    Ran ran{n, 0};
    for (int i = 0; i < n; ++i) {
        // A copy: epoll_event is packed on x86-64, so its key may sit unaligned.
        const std::uint64_t key = events[static_cast<std::size_t>(i)].data.u64;
        // The key is a watch id, not a descriptor. Ids are not reused, so a stale event cannot
        // reach a newer watch on the same descriptor number.
        const auto found = watches_.find(key);
        if (found == watches_.end()) {
            continue;  // unwatched by an earlier handler of this batch
        }
        // Held while the handler runs, which may unwatch its own descriptor.
        const std::shared_ptr<Watch> watch = found->second;
        watch->handler(events[static_cast<std::size_t>(i)].events);
        ran.work += watch->readiness == Readiness::work ? 1 : 0;
    }
    return ran;
}

bool EpollDispatcher::poll(std::int32_t timeout_ms) {
    bool ran = run_due_timers();
    // Work already done is not held back by a wait; without this a caller passing -1 would
    // block on I/O after its last timer ran.
    int wait = ran ? 0 : wait_ms(timeout_ms);
    int completions = 0;
    bool worked = false;
    while (completions < kMaxCompletionsPerPoll) {
        const int posted = run_posted(kMaxCompletionsPerPoll - completions);
        Ran ready;
        // epoll_wait rejects a maximum of 0 events, so it is skipped once posted completions use
        // up the budget. After 60 posted completions in the first round, at most 4 events are
        // fetched, without waiting.
        if (completions + posted < kMaxCompletionsPerPoll) {
            ready = run_ready(posted > 0 ? 0 : wait, kMaxCompletionsPerPoll - completions - posted);
        }
        worked = worked || posted > 0 || ready.work > 0;
        if (posted + ready.handled == 0) {
            break;
        }
        completions += posted + ready.handled;
        // Only the first round may sleep; later ones just collect what is already there.
        wait = 0;
    }
    // The call stands on the left of || so that it runs even when ran is already true.
    ran = run_due_timers() || ran;
    return ran || worked;
}

mirvok::expected<WatchId, std::error_code> EpollDispatcher::watch(int fd, std::uint32_t events,
                                                                  IoHandler handler,
                                                                  Readiness readiness) {
    const WatchId id = next_watch_id_++;
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
        return mirvok::unexpected(last_error());
    }
    // Stored only after the kernel accepted the descriptor, so a failed watch leaves no entry
    // behind.
    watches_.emplace(id, std::make_shared<Watch>(Watch{fd, std::move(handler), readiness}));
    return id;
}

mirvok::expected<void, std::error_code> EpollDispatcher::modify(WatchId id, std::uint32_t events) {
    const auto found = watches_.find(id);
    if (found == watches_.end()) {
        return mirvok::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    }
    epoll_event event{};
    event.events = events;
    // EPOLL_CTL_MOD replaces the stored key along with the events, so the id has to be set again.
    event.data.u64 = id;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, found->second->fd, &event) != 0) {
        return mirvok::unexpected(last_error());
    }
    return {};
}

void EpollDispatcher::unwatch(WatchId id) {
    const auto found = watches_.find(id);
    if (found == watches_.end()) {
        return;
    }
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, found->second->fd, nullptr);
    // This drops the table's reference only; a handler that is unwatching itself stays alive
    // through the copy held in run_ready.
    watches_.erase(found);
}

void EpollDispatcher::post(std::function<void()> completion) {
    posted_.push_back(std::move(completion));
}

}  // namespace qv::net
