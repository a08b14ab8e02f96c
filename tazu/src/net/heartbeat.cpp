/*
 * Alternates two one-shot timers, one measuring the quiet time before a ping and one the wait for
 * its answer. Incoming traffic cancels both and starts a new quiet interval, while an expired
 * answer timer ends the cycle until start is called again. An id of 0 marks a timer that is not
 * set.
 */
#include "net/heartbeat.hpp"

#include <array>

namespace qv::net {

namespace {

constexpr std::array<std::uint8_t, 1> kPingreq{0x70};

}  // namespace

Heartbeat::Heartbeat(Connection& connection, Dispatcher& dispatcher, std::uint64_t interval_ms,
                     std::uint64_t timeout_ms, std::function<void()> on_timeout)
    : connection_(connection),
      dispatcher_(dispatcher),
      interval_ms_(interval_ms),
      timeout_ms_(timeout_ms),
      on_timeout_(std::move(on_timeout)) {}

Heartbeat::~Heartbeat() {
    // The timer callbacks capture this, so they must be cancelled while the dispatcher still
    // exists.
    stop();
}

void Heartbeat::start() {
    if (running_) {
        return;
    }
    running_ = true;
    schedule_ping();
}

void Heartbeat::stop() {
    running_ = false;
    cancel_timers();
}

void Heartbeat::on_traffic() {
    if (!running_) {
        return;
    }
    awaiting_pong_ = false;
    cancel_timers();
    schedule_ping();
}

void Heartbeat::on_pong() {
    if (!awaiting_pong_) {
        return;
    }
    awaiting_pong_ = false;
    if (pong_timer_ != 0) {
        dispatcher_.cancel(pong_timer_);
        pong_timer_ = 0;
    }
    if (running_) {
        schedule_ping();
    }
}

void Heartbeat::schedule_ping() {
    if (ping_timer_ != 0) {
        dispatcher_.cancel(ping_timer_);
    }
    ping_timer_ =
        dispatcher_.schedule(static_cast<std::int64_t>(interval_ms_), [this] { ping_due(); });
}

void Heartbeat::ping_due() {
    ping_timer_ = 0;
    if (running_) {
        send_ping();
    }
}

// No further ping is scheduled here; an answer or other traffic does that. With an interval of
// 30000 and a timeout of 10000, a silent peer is reported about 40 seconds after its last traffic.
// The send result is ignored, as a lost ping shows up as a missing answer.
void Heartbeat::send_ping() {
    connection_.send(kPingreq, [](bool) {});
    awaiting_pong_ = true;
    pong_timer_ =
        dispatcher_.schedule(static_cast<std::int64_t>(timeout_ms_), [this] { pong_due(); });
}

void Heartbeat::pong_due() {
    pong_timer_ = 0;
    if (!awaiting_pong_ || !running_) {
        return;
    }
    // The state is settled before the callback, so it can call start again.
    running_ = false;
    awaiting_pong_ = false;
    cancel_timers();
    if (on_timeout_) {
        on_timeout_();
    }
}

void Heartbeat::cancel_timers() {
    if (ping_timer_ != 0) {
        dispatcher_.cancel(ping_timer_);
        ping_timer_ = 0;
    }
    if (pong_timer_ != 0) {
        dispatcher_.cancel(pong_timer_);
        pong_timer_ = 0;
    }
}

}  // namespace qv::net
