// Switches over every request and every event kind, as the core's code writes them. Built with
// MIRVOK_FORGET_REQUEST or MIRVOK_FORGET_EVENT, one switch leaves out one kind, which the build
// must refuse.
#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-core/vocabulary/request.hpp"

// MIRVOK_FORGOTTEN(name) is 1 for the kind left out, 0 for every other.
#define MIRVOK_SECOND(a, b, ...) b
#define MIRVOK_PROBE(...) MIRVOK_SECOND(__VA_ARGS__, 0, ~)
#define MIRVOK_FORGOTTEN(name) MIRVOK_PROBE(MIRVOK_FORGET_##name)
#define MIRVOK_CAT(a, b) MIRVOK_CAT_(a, b)
#define MIRVOK_CAT_(a, b) a##b
#define MIRVOK_WHEN_0(x) x
#define MIRVOK_WHEN_1(x)
#define MIRVOK_UNLESS_FORGOTTEN(name, x) MIRVOK_CAT(MIRVOK_WHEN_, MIRVOK_FORGOTTEN(name))(x)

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
