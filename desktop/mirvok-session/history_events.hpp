// The reducer's handlers of history: first and cached pages, older pages answering the window's
// outstanding request, history clears, and the per-conversation side tables of pinned messages,
// reactions, read counts, read-receipt settings and reminders.
//
// Nothing at or below a conversation's clear cursor is shown again, and the cursor never goes
// down. An older page is taken only when it answers exactly the before-sequence the window waits
// for, and exactly one answer ends the wait. A message already loaded is merged, never
// duplicated: a first page replaces it in place (a recall stays), other pages drop it.
//
// Each handler answers whether the open conversation's shown messages changed.
#pragma once

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session {

using core::WorkerEvent;

bool handle(SessionModel& model, WorkerEvent::HistoryPageLoaded& event);
bool handle(SessionModel& model, WorkerEvent::HistoryPageReloaded& event);
bool handle(SessionModel& model, WorkerEvent::CachedHistoryLoaded& event);
bool handle(SessionModel& model, WorkerEvent::OlderHistoryLoadedLocally& event);
bool handle(SessionModel& model, WorkerEvent::OlderHistoryLoaded& event);
bool handle(SessionModel& model, WorkerEvent::OlderHistoryLoadFailed& event);
bool handle(SessionModel& model, WorkerEvent::HistoryCleared& event);
bool handle(SessionModel& model, WorkerEvent::HistoryClearsLoaded& event);
bool handle(SessionModel& model, WorkerEvent::PinnedMessagesLoaded& event);
bool handle(SessionModel& model, WorkerEvent::ReactionsSynced& event);
bool handle(SessionModel& model, WorkerEvent::PageReactions& event);
bool handle(SessionModel& model, WorkerEvent::ReactionsChanged& event);
bool handle(SessionModel& model, WorkerEvent::ReadCounts& event);
bool handle(SessionModel& model, WorkerEvent::ReadReceiptSetting& event);
bool handle(SessionModel& model, WorkerEvent::RemindersLoaded& event);
bool handle(SessionModel& model, WorkerEvent::RemindersCompleted& event);

}  // namespace mirvok::session
