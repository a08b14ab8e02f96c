// The groups family of `WorkerEvent`: group profiles, members, invitations and QR codes.
// Generated from the event list (event_kinds.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_groups MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_groups

}  // namespace mirvok::core
