// The reducer's handlers of message events.
//
// A received message is refused for a disbanded group, a hidden id or cleared history, and
// dropped as a duplicate (same indexed id or outbox id, or the same sequence just before its
// place); otherwise it goes into its place, its row moves to the top when it is newer than the
// row, and it counts unread unless it is seen, own or already read.
#pragma once

#include "mirvok-session/session_model.hpp"

namespace mirvok::session {

// True when the message went into the open conversation.
bool apply_message_received(SessionModel& model, ChatMessage message, bool in_view);

}  // namespace mirvok::session
