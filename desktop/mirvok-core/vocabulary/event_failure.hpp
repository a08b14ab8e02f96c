// The failure family of `WorkerEvent`: a failed operation under its scope. Generated from the event
// list (event_kinds.hpp).
#pragma once

#include <string>

#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok-core/vocabulary/operation_scope.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_failure MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_failure

}  // namespace mirvok::core
