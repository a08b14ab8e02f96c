// `run_read_worker`: the body of the read-state thread, started at sign-in. It carries the user's
// read marks to the service: read reports queued per conversation, the unread counter cleared up
// to the read position, clears that could not be delivered kept owed and retried, and the queued
// reports flushed.
//
// - Marks are taken in batches: one waiting receive, then whatever is already queued, at most 64
//   requests. A batch makes at most one report queueing and one clear per conversation, with the
//   union of the message ids and the highest read position (or an owed higher one).
// - People's conversations report reads only when their read-receipt setting is enabled; groups
//   always do.
// - An owed clear lives in the thread's table and, with a store attached to the client, in the
//   store until the service took it or refused it for good. Owed clears of earlier runs are
//   merged from the store and retried only on a requested flush, skipping the conversations the
//   same batch just handled. A retryable failure asks the real-time loop to bring the next flush
//   forward.
// - The client is rebuilt (with a fresh store handle) whenever the sign-in slot holds another
//   credentials reference. A 401 counts only while the slot still holds the client's reference:
//   the session stop flag is set, request 36 goes to the main queue and the thread ends.
// - Once the read-state queue is closed, conversations still in the batch are only recorded as
//   owed; nothing more reaches the service.
// The sign-in slot and the read-receipt table are each locked for one look-up, never together.
#pragma once

#include "mirvok-core/threads/threads.hpp"

namespace mirvok::core {

inline constexpr std::size_t kReadBatchLimit = 64;

void run_read_worker(ReadWorkerStart start);

}  // namespace mirvok::core
