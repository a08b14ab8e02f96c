#include "mirvok-core/vocabulary/jobs.hpp"

#include <ostream>
#include <variant>

namespace mirvok::core {

void PrintTo(const LoginSession&, std::ostream* os) {
    *os << "LoginSession";
}

const WorkerRequest* request_of(const UploadRequest& request) {
    return std::visit([](const auto& held) -> const WorkerRequest* { return held.get(); }, request);
}

}  // namespace mirvok::core
