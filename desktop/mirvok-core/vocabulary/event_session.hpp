// The session family of `WorkerEvent`: sign-in, sign-out and the real-time connection's state.
// Generated from the event list (event_kinds.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-core/vocabulary/event_base.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_session MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_session

}  // namespace mirvok::core
