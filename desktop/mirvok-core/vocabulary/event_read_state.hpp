// The read_state family of `WorkerEvent`: read cursors, unread counts and read receipts. Generated
// from the event list (event_kinds.hpp).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/unread_snapshot.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_read_state MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_read_state

}  // namespace mirvok::core
