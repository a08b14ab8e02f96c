// The history family of `WorkerEvent`: history pages, search, pins, reactions, reminders, bots and
// message changes. Generated from the event list (event_kinds.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_history MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_history

}  // namespace mirvok::core
