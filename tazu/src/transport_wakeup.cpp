#include "transport_wakeup.hpp"

#include <sys/epoll.h>

namespace qv {

namespace {

constexpr std::uint32_t kOneReadiness = EPOLLIN | EPOLLONESHOT;

}  // namespace

mirvok::expected<std::unique_ptr<TransportWakeup>, std::error_code> TransportWakeup::watch(
    net::EpollDispatcher& dispatcher, int fd) {
    std::unique_ptr<TransportWakeup> wakeup(new TransportWakeup(dispatcher));
    TransportWakeup* self = wakeup.get();
    auto id = dispatcher.watch(
        fd, kOneReadiness, [self](std::uint32_t) { self->fired_ = true; }, net::Readiness::wake_up);
    if (!id) {
        return mirvok::unexpected(id.error());
    }
    wakeup->watch_ = *id;
    return wakeup;
}

TransportWakeup::~TransportWakeup() {
    dispatcher_.unwatch(watch_);
}

void TransportWakeup::arm() {
    // A failure leaves it quiet: a poll then waits out its time-out before asking the transport.
    if (fired_ && dispatcher_.modify(watch_, kOneReadiness)) {
        fired_ = false;
    }
}

}  // namespace qv
