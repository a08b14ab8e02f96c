// The frame every worker event passes through in `SessionModel::apply_event`.
//
// First the pre-pass: an event that may change a conversation's message list drops that
// conversation's message index, and counts one timeline revision when the conversation is open,
// also when its handler then ignores it. Then the kind's handler runs; kinds the model does not
// keep are released and answer false. The event is consumed on every path. A signed-out or
// expired session replaces the whole model by a new one.
#pragma once

#include "mirvok-session/session_model.hpp"
