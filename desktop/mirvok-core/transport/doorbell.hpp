// An eventfd that the real-time thread hands to libtazu.so as its transport's wake-up: readable
// from the moment a connection task's queue changes after the consumer found it empty, until
// the consumer asks again.
//
// The consumer, finding nothing, calls `arm`: the descriptor is quieted and a wake-up is given
// to leave with the queue (none while an earlier one is still waiting there); the queue runs it
// on the producer's thread at its next change, which rings. Ringing and arming hold one lock, so
// a ring is never lost between a consumer's look and its quieting: while armed the descriptor is
// quiet, and once rung it stays readable until the next `arm` or `disarm`.
#pragma once

#include <memory>
#include <mutex>

#include "mirvok-core/transport/line_queue.hpp"

namespace mirvok::core::transport {

class Doorbell : public std::enable_shared_from_this<Doorbell> {
  public:
    // None when the system gives no eventfd.
    static std::shared_ptr<Doorbell> create();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    int descriptor() const { return fd_; }
    // For the consumer that found nothing: quiets the descriptor and gives the wake-up to leave
    // with the queue, or nothing while the last one given has not run yet.
    Wake arm();
    // Quiet, with no wake-up counted as waiting: for a wake-up the queue did not keep (it had
    // something after all, or had ended) and for when the queue it was left with is gone.
    void disarm();

  private:
    explicit Doorbell(int fd) : fd_(fd) {}
    void ring();
    void drain();  // under the lock

    const int fd_;  // owned
    std::mutex mutex_;
    bool armed_ = false;
};

}  // namespace mirvok::core::transport
