// The avatars family of `WorkerEvent`: avatars loaded, missing or changed.
// Generated from the event list (event_kinds.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-core/records/account.hpp"
#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_avatars MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_avatars

}  // namespace mirvok::core
