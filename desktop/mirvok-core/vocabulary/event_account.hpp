// The account family of `WorkerEvent`: the own profile, QR code, update check and login devices.
// Generated from the event list (event_kinds.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-core/records/account.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-core/vocabulary/event_base.hpp"

namespace mirvok::core {

#define MIRVOK_EVENT_FAMILY_account MIRVOK_KIND_PICKED
MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~)
#undef MIRVOK_EVENT_FAMILY_account

}  // namespace mirvok::core
