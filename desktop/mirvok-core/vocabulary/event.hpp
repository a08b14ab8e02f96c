// `WorkerEvent`: what the worker tells the window, and what the real-time client's callbacks tell
// the real-time loop. Every family of events; a translation unit that uses only some of them
// includes event_<family>.hpp (or event_base.hpp for the base alone) instead.
#pragma once

#include "mirvok-core/vocabulary/event_account.hpp"
#include "mirvok-core/vocabulary/event_avatars.hpp"
#include "mirvok-core/vocabulary/event_conversations.hpp"
#include "mirvok-core/vocabulary/event_delivery.hpp"
#include "mirvok-core/vocabulary/event_directory.hpp"
#include "mirvok-core/vocabulary/event_failure.hpp"
#include "mirvok-core/vocabulary/event_groups.hpp"
#include "mirvok-core/vocabulary/event_history.hpp"
#include "mirvok-core/vocabulary/event_lines.hpp"
#include "mirvok-core/vocabulary/event_media.hpp"
#include "mirvok-core/vocabulary/event_read_state.hpp"
#include "mirvok-core/vocabulary/event_session.hpp"
#include "mirvok-core/vocabulary/event_wallet.hpp"
