#include "mirvok-core/worker/qr_poll.hpp"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/threads/threads.hpp"

namespace mirvok::core {
namespace {

QrLoginStatus status_of(expected<QrPollState, std::string> polled) {
    if (!polled) {
        return qr_login::Failed{std::move(polled.error())};
    }
    struct Convert {
        QrLoginStatus operator()(QrWaiting) const { return qr_login::Waiting{}; }
        QrLoginStatus operator()(QrScanned) const { return qr_login::Scanned{}; }
        QrLoginStatus operator()(QrNetworkError) const { return qr_login::NetworkError{}; }
        QrLoginStatus operator()(QrConfirmed& c) const {
            return qr_login::Confirmed{std::move(c.auth_code)};
        }
        QrLoginStatus operator()(QrExpired) const { return qr_login::Expired{}; }
    };
    return std::visit(Convert{}, *polled);
}

// Sleeps so that the answer goes out no sooner than the pacing of its kind allows.
void pace(const QrLoginStatus& status, bool known_scanned, realtime::LoopInstant started,
          realtime::LoopClock& clock) {
    const bool paced = std::holds_alternative<qr_login::Waiting>(status) ||
                       (known_scanned && std::holds_alternative<qr_login::Scanned>(status));
    if (paced) {
        const realtime::LoopDuration elapsed = clock.now() - started;
        if (elapsed < kQrPollPace) {
            clock.sleep_for(kQrPollPace - elapsed);
        }
    } else if (std::holds_alternative<qr_login::NetworkError>(status)) {
        clock.sleep_for(kQrNetworkErrorPause);
    }
}

}  // namespace

void run_qr_poll_worker(QrPollStart start) {
    run_qr_poll_worker_on(std::move(start), realtime::steady_loop_clock());
}

void run_qr_poll_worker_on(QrPollStart start, realtime::LoopClock& clock) {
    while (auto job = start.jobs.receive()) {
        if (start.jobs.sender_count() == 0) {
            return;
        }
        const realtime::LoopInstant started = clock.now();
        ApiClient client;
        QrLoginStatus status =
            status_of(poll_qr_login(client, job->line_url, job->qr_token, job->known_scanned));
        pace(status, job->known_scanned, started, clock);
        if (start.jobs.sender_count() == 0) {
            return;
        }
        if (!post_event(start.events, std::make_unique<WorkerEvent::QrLoginStatus>(
                                          std::move(status), job->generation))) {
            return;
        }
    }
}

}  // namespace mirvok::core
