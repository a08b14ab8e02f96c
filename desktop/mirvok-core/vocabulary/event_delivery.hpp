// The delivery family of `WorkerEvent`: incoming messages, sends and the outbox. Generated from the
// event list (event_kinds.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_delivery MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_delivery

}  // namespace mirvok::core
