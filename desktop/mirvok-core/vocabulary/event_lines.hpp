// The lines family of `WorkerEvent`: line probes, the line catalogue and connectivity. Generated
// from the event list (event_kinds.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok/catalog_line.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_lines MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_lines

}  // namespace mirvok::core
