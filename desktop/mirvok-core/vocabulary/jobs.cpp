/*
 * Implements the job helpers: in-flight id checks under the slot's lock, and access to an upload's
 * base request.
 */
#include "mirvok-core/vocabulary/jobs.hpp"

#include <ostream>
#include <variant>

namespace mirvok::core {

void PrintTo(const LoginSession&, std::ostream* os) {
    *os << "LoginSession";
}

bool is_in_flight(InFlightAttachments& in_flight, std::uint64_t id) {
    return in_flight.with([id](const auto& ids) { return ids.contains(id); });
}

// Test and removal share one lock, so two threads taking the same id cannot both get true.
bool take_in_flight(InFlightAttachments& in_flight, std::uint64_t id) {
    return in_flight.with([id](auto& ids) { return ids.erase(id) > 0; });
}

// The pointer is borrowed: `request` keeps ownership.
const WorkerRequest* request_of(const UploadRequest& request) {
    return std::visit([](const auto& held) -> const WorkerRequest* { return held.get(); }, request);
}

}  // namespace mirvok::core
