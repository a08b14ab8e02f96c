// A thread's generated dispatch, as the main dispatch loop uses it, over a state with one handler
// for every request kind. Built with MIRVOK_FORGET_HANDLER, the handler of one kind that the
// request list routes to the main loop is left out, which the build must refuse.
#include <optional>

#include "forgotten_kind.hpp"
#include "mirvok-core/vocabulary/request_dispatch.hpp"

#ifdef MIRVOK_FORGET_HANDLER
#define MIRVOK_FORGET_ChangeGroupManager ~, 1
#endif

namespace mirvok::core {

struct CheckState {};

#define MIRVOK_CHECK_HANDLER(number, name) \
    MIRVOK_UNLESS_FORGOTTEN(               \
        name, int handle(CheckState&, const WorkerRequest::name&) { return number; })
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_CHECK_HANDLER)
#undef MIRVOK_CHECK_HANDLER

std::optional<int> serve(CheckState& state, std::unique_ptr<WorkerRequest>& request) {
    return serve_request<RequestRoute::Main, std::optional<int>>(state, request);
}

}  // namespace mirvok::core
