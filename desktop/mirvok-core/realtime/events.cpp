/*
 * Takes the events queued by the library's callbacks and sorts them by route: kinds marked for the
 * real-time loop go to a `handle` overload, which may change the cache or the connection first,
 * and the others go straight to the window. Finished streams become timed loads, which
 * post_timed_requests hands to the main dispatch loop. Commands then store the streamed message,
 * schedule another load or give it up. First loads and retries share the one list in
 * loop.timed_requests.
 */
#include "mirvok-core/realtime/events.hpp"

#include <utility>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/realtime/connection.hpp"
#include "mirvok-core/realtime/sends.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/ingest.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/synced_cache/unread.hpp"
#include "mirvok-core/vocabulary/event_dispatch.hpp"

namespace mirvok::core::realtime {

namespace {

template <class Result>
void report(Loop& loop, Result result) {
    if (!result) {
        fail_cache(loop, std::move(result.error()));
    }
}

// Appends without sorting by due time, so post_timed_requests has to look at the whole list.
void add_timed(Loop& loop, LoopInstant due, ConversationKey conversation, std::string message_id,
               std::uint64_t message_seq, std::uint64_t attempt) {
    loop.timed_requests.push_back({.due = due,
                                   .conversation = std::move(conversation),
                                   .message_id = std::move(message_id),
                                   .message_seq = message_seq,
                                   .attempt = attempt});
}

void handle(Loop& loop, OwnedEvent<WorkerEvent::ConnectionState> event) {
    // Copied first, because the event is moved away in the same call that needs its state.
    const std::int32_t reported = event->state;
    handle_connection_state(loop, std::move(event.slot()), reported);
}

void handle(Loop& loop, OwnedEvent<WorkerEvent::MessageReceived> event) {
    auto received = event.take();
    // Without a cache there is nothing to store into, so going straight to the window is normal. A
    // cache without its storage thread is reported as a failure first.
    if (!loop.cache || !loop.storage) {
        if (loop.cache) {
            loop.fail(OperationScope::Cache, std::string(kStorageStoppedText));
        }
        loop.post(std::move(received));
        return;
    }
    // The message is moved into the queue item. A refusal hands the item back, and the message is
    // put back into the event before that goes to the window; otherwise an emptied message would
    // be shown.
    auto refused = loop.storage->send(StorageItem(std::move(received->message)));
    if (!refused) {
        loop.fail(OperationScope::Cache, std::string(kStorageStoppedText));
        received->message = std::move(std::get<ChatMessage>(refused.error()));
        loop.post(std::move(received));
    }
}

void handle(Loop& loop, OwnedEvent<WorkerEvent::StreamEnded> event) {
    const WorkerEvent::StreamEnded& ended = *event;
    if (loop.main_requests() == nullptr) {
        return;
    }
    // A stream end that is already recorded starts no second load. A cache failure is reported but
    // does not stop the load, and without a cache each end starts one.
    if (loop.cache) {
        auto added =
            cache::add_pending_stream_end(loop.cache->cache, ended.conversation, ended.message_id,
                                          static_cast<std::uint32_t>(ended.message_seq));
        if (added && !*added) {
            return;  // its load was started when the end was first recorded
        }
        report(loop, std::move(added));
    }
    add_timed(loop, loop.clock.now(), ended.conversation, ended.message_id, ended.message_seq, 0);
}

void handle(Loop& loop, OwnedEvent<WorkerEvent::SendAck> event) {
    handle_send_ack(loop, *event);
}

// The window is told even when the cache change failed; the failure is reported separately. The
// same holds for read cursors and removed conversations below.
void handle(Loop& loop, OwnedEvent<WorkerEvent::MessagesDeleted> event) {
    if (loop.cache) {
        report(loop,
               cache::delete_message(loop.cache->cache, event->conversation, event->message_ids));
    }
    loop.post(std::move(event.slot()));
}

// A clear the cache already covered, or could not apply, still tells the window to look again.
void handle(Loop& loop, OwnedEvent<WorkerEvent::HistoryCleared> event) {
    const ConversationKey conversation = event->conversation;
    if (loop.cache) {
        auto applied =
            cache::clear_history_through(loop.cache->cache, conversation, event->cleared_through);
        if (applied && *applied == cache::ClearOutcome::applied) {
            loop.post(std::move(event.slot()));
            return;
        }
        report(loop, std::move(applied));
    }
    loop.post_new<WorkerEvent::HistoryStateChanged>(conversation);
}

void handle(Loop& loop, OwnedEvent<WorkerEvent::ReadCursorUpdated> event) {
    if (loop.cache) {
        report(loop, cache::set_unread(loop.cache->cache, event->conversation, event->unread));
    }
    loop.post(std::move(event.slot()));
}

void handle(Loop& loop, OwnedEvent<WorkerEvent::UnreadSnapshotApplied> event) {
    // The event itself is not forwarded; the job receives the event queue instead, and a null
    // cache when none is open.
    apply_unread_snapshot_job(loop.cache ? &*loop.cache : nullptr, loop.inputs.events,
                              event->conversation, event->snapshot);
}

void handle(Loop& loop, OwnedEvent<WorkerEvent::ConversationRemoved> event) {
    if (loop.cache) {
        report(loop, cache::delete_conversation(loop.cache->cache, event->conversation));
    }
    loop.post(std::move(event.slot()));
}

void handle_sdk_event(Loop& loop, EventPtr event) {
    // The route is a compile-time constant, so `handle` is instantiated just for kinds routed to
    // this loop. Giving a kind that route without adding an overload fails to compile.
    visit_routed_event(event->kind(),
                       [&]<EventRoute route, class Kind>(std::integral_constant<EventRoute, route>,
                                                         std::type_identity<Kind>) {
                           if constexpr (route == EventRoute::Realtime) {
                               handle(loop, OwnedEvent<Kind>(event));
                           } else {
                               loop.post(std::move(event));
                           }
                       });
}

}  // namespace

// Grows from 150 ms to a ceiling of 30 s, reached at attempt 6. kStoreFailedAttempt is that same
// 6, so a failed store starts at the slowest pace.
std::chrono::milliseconds stream_backoff(std::uint64_t attempt) {
    using std::chrono::milliseconds;
    switch (attempt) {
        case 0:
        case 1:
            return milliseconds(150);
        case 2:
            return milliseconds(750);
        case 3:
            return milliseconds(2000);
        case 4:
            return milliseconds(5000);
        case 5:
            return milliseconds(10000);
        default:
            return milliseconds(30000);
    }
}

void handle_sdk_events(Loop& loop) {
    // Events kept during a line switch were taken from the queue earlier, so they are handled
    // before newer ones. The exchange empties the list first, so none is handled twice.
    std::vector<EventPtr> kept = std::exchange(loop.switch_events, {});
    for (EventPtr& event : kept) {
        loop.outbox_may_have_changed();
        handle_sdk_event(loop, std::move(event));
    }
    while (auto event = loop.sdk_events.try_receive()) {
        loop.outbox_may_have_changed();
        handle_sdk_event(loop, std::move(*event));
    }
}

void drain_storage_results(Loop& loop) {
    while (auto result = loop.storage_results.try_receive()) {
        // A stale result is still taken off the queue, so it cannot hold up the results behind it.
        if (result->generation != loop.storage_generation) {
            continue;
        }
        for (EventPtr& event : result->events) {
            loop.post(std::move(event));
        }
    }
}

void post_timed_requests(Loop& loop) {
    RequestSender* main = loop.main_requests();
    if (main == nullptr) {
        return;
    }
    const LoopInstant now = loop.clock.now();
    // The count is fixed at the start, so an entry put back at the end is not seen twice in one
    // pass. With A due, B not yet due and C due, A is posted, B moves to the back, C is posted and
    // B remains.
    for (std::size_t left = loop.timed_requests.size(); left > 0; --left) {
        TimedLoad entry = std::move(loop.timed_requests.front());
        loop.timed_requests.pop_front();
        if (entry.due > now) {
            loop.timed_requests.push_back(std::move(entry));
            continue;
        }
        // The fields are copied, not moved, because a full queue requires the entry to be put back
        // whole.
        auto posted = main->try_send(std::make_unique<WorkerRequest::LoadStreamMessage>(
            entry.conversation, entry.message_id, entry.message_seq, entry.attempt));
        if (posted) {
            continue;
        }
        if (posted.error().error == SendError::Full) {
            loop.timed_requests.push_front(std::move(entry));
        } else {
            loop.timed_requests.clear();
        }
        return;
    }
}

void store_streamed_message(Loop& loop, RealtimeCommand::StoreStreamedMessage command) {
    ChatMessage& message = command.message;
    if (!loop.cache) {
        loop.post_new<WorkerEvent::PendingMessageConfirmed>(std::move(message));
        return;
    }
    // True confirms the message to the window with its content; false sends just its conversation
    // and id. On failure the window gets neither event, and the message is loaded again after 30
    // s.
    auto stored = cache::store_incoming_message(*loop.cache, message);
    if (!stored) {
        fail_cache(loop, std::move(stored.error()));
        add_timed(loop, loop.clock.now() + kStoreFailedDelay, message.conversation, message.id,
                  message.seq, kStoreFailedAttempt);
    } else if (*stored) {
        loop.post_new<WorkerEvent::PendingMessageConfirmed>(std::move(message));
    } else {
        loop.post_new<WorkerEvent::StreamMessage>(message.conversation, message.id);
    }
}

void retry_stream_message(Loop& loop, RealtimeCommand::RetryStreamMessage command) {
    // The wait starts now: attempt 3 becomes due in 2 s.
    add_timed(loop, loop.clock.now() + stream_backoff(command.attempt),
              std::move(command.conversation), std::move(command.message_id), command.message_seq,
              command.attempt);
}

void stream_message_gone(Loop& loop, RealtimeCommand::StreamMessageGone command) {
    if (loop.cache) {
        cache::CacheDb& db = loop.cache->cache;
        // The key includes server and account, so rows of other accounts stay. This must run
        // before the command's fields are moved into the event, which is posted even if the
        // deletion fails.
        report(loop, cache::execute(db.connection,
                                    "DELETE FROM pending_stream_end WHERE server=?1 AND "
                                    "account=?2 AND channel=?3 AND kind=?4 AND id=?5",
                                    {db.server, db.account, command.conversation.channel_id,
                                     command.conversation.kind, command.message_id}));
    }
    loop.post_new<WorkerEvent::StreamMessage>(std::move(command.conversation),
                                              std::move(command.message_id));
}

}  // namespace mirvok::core::realtime
