// The conversations family of `WorkerEvent`: the conversation list, its settings, drafts and sync
// state. Generated from the event list (event_kinds.hpp).
#pragma once

#include <string>
#include <vector>

#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/vocabulary/event_base.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_conversations MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_conversations

}  // namespace mirvok::core
