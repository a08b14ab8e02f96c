// Switches over every request and every event kind, as the core's code writes them. Built with
// MIRVOK_FORGET_REQUEST or MIRVOK_FORGET_EVENT, one switch leaves out one kind, which the build
// must refuse.
#include "forgotten_kind.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-core/vocabulary/request.hpp"

#ifdef MIRVOK_FORGET_REQUEST
#define MIRVOK_FORGET_ChangeGroupManager ~, 1
#endif
#ifdef MIRVOK_FORGET_EVENT
#define MIRVOK_FORGET_OperationFailed ~, 1
#endif

namespace mirvok::core {

int request_number(const WorkerRequest& request) {
    switch (request.kind()) {
#define MIRVOK_REQUEST_CASE(number, name) \
    MIRVOK_UNLESS_FORGOTTEN(name, case WorkerRequestKind::name : return number;)
        MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_CASE)
#undef MIRVOK_REQUEST_CASE
    }
    return -1;
}

int event_number(const WorkerEvent& event) {
    switch (event.kind()) {
#define MIRVOK_EVENT_CASE(number, name) \
    MIRVOK_UNLESS_FORGOTTEN(name, case WorkerEventKind::name : return number;)
        MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_CASE)
#undef MIRVOK_EVENT_CASE
    }
    return -1;
}

}  // namespace mirvok::core
