// The media family of `WorkerEvent`: media and voice downloads and the media cache. Generated from
// the event list (event_kinds.hpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_media MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_media

}  // namespace mirvok::core
