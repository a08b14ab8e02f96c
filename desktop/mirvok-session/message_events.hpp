// The reducer's handlers of message events: received and queued messages, the user's own sends
// from queued to confirmed, failed, retried or cancelled, optimistic pending sends and edits,
// edits, recalls and deletions.
//
// A received message is refused for a disbanded group, a hidden id or cleared history, and
// dropped as a duplicate (same indexed id or outbox id, or the same sequence just before its
// place); otherwise it goes into its place, its row moves to the top when it is newer than the
// row, and it counts unread unless it is seen, own or already read. A send's local copy carries
// its outbox id until the acknowledgement gives it the service's id and sequence, or it gives way
// to the received copy that already stands for it. No handler leaves two copies of one message
// in a list: an update that would collide with another message is not applied.
//
// Each handler answers whether the open conversation's shown messages changed.
#pragma once

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session {

using core::WorkerEvent;

// True when the message went into the open conversation.
bool apply_message_received(SessionModel& model, ChatMessage message, bool in_view);

bool handle(SessionModel& model, WorkerEvent::ForwardQueued& event);
bool handle(SessionModel& model, WorkerEvent::LocalMessageQueued& event);
bool handle(SessionModel& model, WorkerEvent::MessageQueued& event);
bool handle(SessionModel& model, WorkerEvent::PendingMessages& event);
bool handle(SessionModel& model, WorkerEvent::StreamMessage& event);
// Applied again as an update or a received message, with the same `in_view`.
bool handle(SessionModel& model, WorkerEvent::PendingMessageConfirmed& event, bool in_view);
bool handle(SessionModel& model, WorkerEvent::MessageUpdated& event);
bool handle(SessionModel& model, WorkerEvent::MessagesStored& event);
bool handle(SessionModel& model, WorkerEvent::MessageSent& event);
bool handle(SessionModel& model, WorkerEvent::OutboxListChanged& event);
bool handle(SessionModel& model, WorkerEvent::OutboxMessageCancelled& event);
bool handle(SessionModel& model, WorkerEvent::OutboxRetrying& event);
bool handle(SessionModel& model, WorkerEvent::OutboxSendFailed& event);
bool handle(SessionModel& model, WorkerEvent::DeliveryFlags& event);
bool handle(SessionModel& model, WorkerEvent::MessageExtrasSynced& event);
bool handle(SessionModel& model, WorkerEvent::MessagesDeletedLocally& event);
bool handle(SessionModel& model, WorkerEvent::MessagesDeleted& event);

}  // namespace mirvok::session
