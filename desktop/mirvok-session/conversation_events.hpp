// The reducer's handlers of the conversation list and its read state.
//
// The user reads locally faster than the service learns of it: a local read cursor keeps a row
// read against server data until the service passes it (a higher server cursor, or a snapshot row
// with newer activity). A snapshot replaces the list in its own order, followed by the rows it
// lacks in their old order; disbanded groups never come back. The synced read cursor never goes
// down. None of these events changes the open conversation's messages.
#pragma once

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session {

using core::WorkerEvent;

bool handle(SessionModel& model, WorkerEvent::ConversationRemoved& event);
bool handle(SessionModel& model, WorkerEvent::ConversationSettingChanged& event);
bool handle(SessionModel& model, WorkerEvent::ConversationListSnapshot& event);
bool handle(SessionModel& model, WorkerEvent::ReadCursors& event);
bool handle(SessionModel& model, WorkerEvent::UnreadCleared& event);
bool handle(SessionModel& model, WorkerEvent::ReadCursorUpdated& event);
bool handle(SessionModel& model, WorkerEvent::UnreadSnapshotApplied& event);

}  // namespace mirvok::session
