// Keeps an established connection alive: after `interval_ms` without incoming traffic it sends a
// PINGREQ and expects a PINGRESP or any other traffic within `timeout_ms`; otherwise it stops
// and reports the connection dead through `on_timeout`. Sending does not postpone a ping.
// Destroying a heartbeat cancels its timers and never calls `on_timeout`.
#pragma once

#include <cstdint>
#include <functional>

#include "net/connection.hpp"
#include "net/dispatcher.hpp"

namespace qv::net {

class Heartbeat {
  public:
    Heartbeat(Connection& connection, Dispatcher& dispatcher, std::uint64_t interval_ms,
              std::uint64_t timeout_ms, std::function<void()> on_timeout);
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    void start();
    void stop();
    // The service sent a SENDACK, MESSAGE, SUBACK or decodable EVENT.
    void on_traffic();
    // A PINGRESP arrived; ignored when no ping is outstanding.
    void on_pong();

    bool running() const { return running_; }
    bool awaiting_pong() const { return awaiting_pong_; }

  private:
    void schedule_ping();
    void ping_due();
    void send_ping();
    void pong_due();
    void cancel_timers();

    Connection& connection_;
    Dispatcher& dispatcher_;
    std::uint64_t interval_ms_;
    std::uint64_t timeout_ms_;
    std::function<void()> on_timeout_;
    bool running_ = false;
    bool awaiting_pong_ = false;
    TimerId ping_timer_ = 0;
    TimerId pong_timer_ = 0;
};

}  // namespace qv::net
