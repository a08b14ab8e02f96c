// The descriptor a caller's transport keeps readable while its poll_read has something to
// report, watched by the handle's dispatcher so that a waiting qv_poll ends as soon as there is.
//
// It is watched one readiness at a time: once it fired it stays quiet until `arm` asks again,
// so a report the transport has not taken back yet cannot make one poll spin. Its readiness ends
// the dispatcher's wait but is no work of its own. The descriptor stays the caller's: nothing
// here reads, writes or closes it; the watch ends when this object goes.
#pragma once

#include <memory>
#include <system_error>

#include "net/epoll_dispatcher.hpp"
#include "std_compat/expected.hpp"

namespace qv {

class TransportWakeup {
  public:
    // Fails as epoll refuses the descriptor (not open, or a kind that cannot be waited on).
    static mirvok::expected<std::unique_ptr<TransportWakeup>, std::error_code> watch(
        net::EpollDispatcher& dispatcher, int fd);
    ~TransportWakeup();
    TransportWakeup(const TransportWakeup&) = delete;
    TransportWakeup& operator=(const TransportWakeup&) = delete;

    // Watches again after the last readiness; nothing when it has not fired since.
    void arm();

  private:
    explicit TransportWakeup(net::EpollDispatcher& dispatcher) : dispatcher_(dispatcher) {}

    net::EpollDispatcher& dispatcher_;
    net::WatchId watch_ = 0;
    bool fired_ = false;
};

}  // namespace qv
