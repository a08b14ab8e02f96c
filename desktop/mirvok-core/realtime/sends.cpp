/*
 * Carries outgoing messages from command to outcome on the real-time loop. Enqueue commands write
 * an outbox entry through put_in_outbox; flush_one later sends one and tracks it in pending_sends;
 * handle_send_ack matches the answer and settles the entry. A send without an answer in time moves
 * to expired_sends, where a late answer still finds it. Once it leaves there unanswered,
 * unanswered_sends and settle_from record that such sends exist, until settle_unanswered_sends
 * fails what is still in flight.
 */
#include "mirvok-core/realtime/sends.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-core/realtime/reason_texts.hpp"

namespace mirvok::core::realtime {

namespace {

using Outcome = expected<ChatMessage, std::string>;

unexpected<std::string> error(std::string_view text) {
    return unexpected(std::string(text));
}

std::string cache_text(cache::Error failure) {
    return cache::sqlite_error_text(std::move(failure));
}

// An empty payload means a plain text entry: without a wire form, flush_outbox sends the body as
// text.
std::optional<std::string> wire_of(std::string payload) {
    return payload.empty() ? std::nullopt : std::optional<std::string>(std::move(payload));
}

// While group_status_requests is set, flush_one takes only group entries of known groups, so an
// entry for an unknown group has to wait; setting the time to now makes the check due at once.
void check_groups_soon(Loop& loop, const ConversationKey& conversation) {
    if (loop.group_status_requests() != nullptr &&
        needs_group_status_check(conversation, loop.known_groups, loop.queued_groups)) {
        loop.group_check_at = loop.clock.now();
    }
}

// The steps every enqueue shares; `fail_offline` fails the new entry at once while offline.
Outcome put_in_outbox(Loop& loop, const ConversationKey& conversation, std::string text,
                      std::optional<std::string> wire, bool fail_offline) {
    if (loop.disbanded_groups.contains(conversation)) {
        return error(kGroupEndedText);
    }
    if (!loop.cache) {
        return error(kQueueUnavailableText);
    }
    Outcome copy = outbox::enqueue(*loop.cache, conversation, std::move(text), std::move(wire));
    if (copy && fail_offline) {
        // An entry failed here still counts as a success for the caller: the copy comes back
        // marked as failed and is posted as queued.
        copy = fail_outbox_send(*loop.cache, std::move(*copy), loop.online);
    }
    if (copy) {
        check_groups_soon(loop, conversation);
    }
    return copy;
}

bool tracked(const Loop& loop, std::uint32_t outbox_id) {
    const auto has = [outbox_id](const std::deque<PendingSend>& sends) {
        return std::ranges::find(sends, outbox_id, &PendingSend::outbox_id) != sends.end();
    };
    return has(loop.pending_sends) || has(loop.expired_sends);
}

// An action that found nothing to do on an entry the loop no longer tracks: the entry is
// still in flight from a send nobody waits for. It is failed and the action tried once more;
// when failing it does not work, the first answer stands.
template <class Action>
expected<bool, cache::Error> on_untracked_retry(Loop& loop, std::uint32_t outbox_id,
                                                Action action) {
    auto first = action();
    // Three answers end it here: an error, true for done, and false for an entry still tracked,
    // which must not be failed while its acknowledgement may come.
    if (!first || *first || tracked(loop, outbox_id)) {
        return first;
    }
    if (!outbox::mark_failed(*loop.cache, outbox_id)) {
        return first;
    }
    return action();
}

// The connection the tracked sends went out on is gone: no acknowledgement can come for them.
void forget_tracked_sends(Loop& loop) {
    if (loop.pending_sends.empty() && loop.expired_sends.empty()) {
        return;
    }
    loop.pending_sends.clear();
    loop.expired_sends.clear();
    note_unanswered_sends(loop, std::nullopt);
}

void erase_outbox_id(std::deque<PendingSend>& sends, std::uint32_t outbox_id) {
    std::erase_if(sends, [outbox_id](const PendingSend& s) { return s.outbox_id == outbox_id; });
}

// Moves the conversation, text and media fields out of sent, so anything else that needs them must
// run before; outbox_id is a plain number and survives.
ChatMessage confirmed_message(const Loop& loop, PendingSend& sent,
                              const WorkerEvent::SendAck& ack) {
    ChatMessage message;
    message.conversation = std::move(sent.conversation);
    message.id = std::to_string(static_cast<std::int64_t>(ack.message_id));
    message.sender = loop.client->uid();
    message.text = std::move(sent.text);
    message.attachment = std::move(sent.attachment);
    message.detail = std::move(sent.detail);
    message.seq = ack.message_seq;
    message.content_type = sent.content_type;
    return message;
}

// In a group, reason 4, 13 or 25 posts SendRejected in place of the general send failure; reason 5
// gives its text from the reason table.
bool rejects_group_send(std::uint8_t reason) {
    return reason == 4 || reason == 13 || reason == 25;
}

}  // namespace

void send_text(Loop& loop, RealtimeCommand::SendText command) {
    Outcome copy =
        put_in_outbox(loop, command.conversation, std::move(command.text), std::nullopt, true);
    if (copy) {
        loop.post_new<WorkerEvent::MessageQueued>(std::move(*copy));
    } else {
        loop.fail(OperationScope::Send, std::move(copy.error()));
    }
}

// Unlike send_text, this leaves the entry queued while offline, and a failure goes only to the
// reply, not to an event. On success the event is posted before the reply is given.
void enqueue_message(Loop& loop, RealtimeCommand::EnqueueMessage command) {
    Outcome copy = put_in_outbox(loop, command.conversation, std::move(command.text),
                                 wire_of(std::move(command.payload)), false);
    if (!copy) {
        (void)command.reply.try_send(unexpected(std::move(copy.error())));
        return;
    }
    loop.post_new<WorkerEvent::MessageQueued>(std::move(*copy));
    (void)command.reply.try_send(expected<void, std::string>());
}

void enqueue_prepared(Loop& loop, RealtimeCommand::EnqueuePrepared command) {
    Outcome copy = put_in_outbox(loop, command.conversation, std::move(command.text),
                                 wire_of(std::move(command.payload)), true);
    if (command.attachment_id) {
        if (copy) {
            loop.post_new<WorkerEvent::LocalMessageQueued>(std::move(*copy),
                                                           *command.attachment_id);
        } else {
            loop.post_new<WorkerEvent::AttachmentFailed>(std::move(copy.error()),
                                                         *command.attachment_id);
        }
    } else if (copy) {
        if (command.scope == OperationScope::Forward) {
            loop.post_new<WorkerEvent::ForwardQueued>(std::move(*copy));
        } else {
            loop.post_new<WorkerEvent::MessageQueued>(std::move(*copy));
        }
    } else {
        loop.fail(command.scope, std::move(copy.error()));
    }
}

void cancel_outbox_message(Loop& loop, const RealtimeCommand::CancelOutboxMessage& command) {
    if (!loop.cache) {
        loop.fail(OperationScope::OutboxCancel, std::string(kQueueUnavailableText));
        return;
    }
    const auto removed = on_untracked_retry(
        loop, command.outbox_id, [&] { return outbox::cancel(*loop.cache, command.outbox_id); });
    if (!removed) {
        loop.fail(OperationScope::OutboxCancel, cache_text(removed.error()));
    } else if (!*removed) {
        loop.fail(OperationScope::OutboxCancel, std::string(kNotCancellableText));
    } else {
        loop.post_new<WorkerEvent::OutboxMessageCancelled>(command.conversation, command.outbox_id);
    }
}

void retry_outbox_message(Loop& loop, const RealtimeCommand::RetryOutboxMessage& command) {
    const auto refuse = [&](std::string text) {
        loop.post_new<WorkerEvent::OutboxSendFailed>(command.conversation, std::move(text),
                                                     command.outbox_id);
    };
    // The order decides which text is shown: for a disbanded group while offline, the refusal
    // names the ended group.
    if (loop.disbanded_groups.contains(command.conversation)) {
        return refuse(std::string(kGroupEndedText));
    }
    if (!loop.online) {
        return refuse(std::string(kOfflineRetryText));
    }
    if (!loop.cache) {
        return refuse(std::string(kQueueUnavailableText));
    }
    const auto retried = on_untracked_retry(loop, command.outbox_id, [&] {
        return outbox::retry(*loop.cache, command.conversation, command.outbox_id);
    });
    if (!retried) {
        return refuse(cache_text(retried.error()));
    }
    if (!*retried) {
        return refuse(std::string(kNotRetryableText));
    }
    check_groups_soon(loop, command.conversation);
    loop.post_new<WorkerEvent::OutboxRetrying>(command.conversation, command.outbox_id);
}

// Answers confirm_synced_sends, giving one reply whichever way it ends. A store error stops the
// run, but messages confirmed before it stay confirmed.
void confirm_submitted(Loop& loop, RealtimeCommand::ConfirmSubmitted command) {
    for (const auto& [message, client_msg_no] : command.messages) {
        const auto id = payload::positive_message_id(message.id);
        // A message with an unusable id or sequence number is skipped, not reported. The upper
        // bound guards the cast below: 4294967296 would turn into 0.
        if (!id || message.seq < 1 || message.seq > std::numeric_limits<std::uint32_t>::max()) {
            continue;
        }
        if (!loop.cache || !loop.cache->sdk_store || message.sender != loop.cache->cache.account) {
            continue;
        }
        auto found = loop.cache->sdk_store->find_submitted(message, client_msg_no);
        if (!found) {
            (void)command.reply.try_send(unexpected(std::move(found.error())));
            return;
        }
        if (*found) {
            // Dropped from both queues, so a late acknowledgement for the entry finds nothing and
            // cannot settle it a second time.
            erase_outbox_id(loop.pending_sends, **found);
            erase_outbox_id(loop.expired_sends, **found);
            loop.post_new<WorkerEvent::MessageSent>(static_cast<std::uint64_t>(*id), **found,
                                                    static_cast<std::uint32_t>(message.seq), true);
        }
    }
    (void)command.reply.try_send(expected<void, std::string>());
}

// Needs an open cache and a client, as both are dereferenced. True means an item went out; false
// covers a pause, a failure and nothing to send.
bool flush_one(Loop& loop) {
    const LoopInstant now = loop.clock.now();
    // Once the queue was found empty, the outbox is not asked again until kOutboxRecheck has
    // passed, which spares a query on each call.
    if (loop.outbox_settled && now - loop.outbox_asked_at < kOutboxRecheck) {
        return false;
    }
    loop.outbox_asked_at = now;
    bool queue_empty = false;
    auto flushed =
        flush_outbox(*loop.cache, *loop.client, loop.sdk_sender, loop.disbanded_groups,
                     loop.group_status_requests() != nullptr ? &loop.known_groups : nullptr,
                     loop.read_receipts, &queue_empty);
    // Only a successful call that found no item settles the outbox. A held conversation or an item
    // claimed elsewhere leaves this false, so the next call asks again.
    loop.outbox_settled = flushed && !*flushed && queue_empty;
    if (!flushed) {
        loop.fail(OperationScope::Send, std::move(flushed.error()));
        // Keeps a lasting failure from being retried in a tight loop.
        loop.clock.sleep_for(kFlushErrorPause);
        return false;
    }
    if (!*flushed) {
        return false;
    }
    PendingSend sent = std::move(**flushed);
    sent.sent_at = loop.clock.now();  // the loop's clock times the acknowledgement
    loop.post_new<WorkerEvent::OutboxListChanged>(sent.outbox_id);
    // Added at the back, which keeps the oldest send in front, as expire_pending_sends needs.
    loop.pending_sends.push_back(std::move(sent));
    return true;
}

void handle_send_ack(Loop& loop, const WorkerEvent::SendAck& ack) {
    auto found = find_pending_send(ack.client_seq, loop.pending_sends, loop.expired_sends);
    // The entry may have been confirmed by a sync or pushed out of expired_sends already.
    if (!found) {
        return;
    }
    PendingSend& sent = *found;
    const bool accepted = ack.reason == kReasonAccepted;
    const bool rejected =
        sent.conversation.kind == kGroupConversation && rejects_group_send(ack.reason);
    if (rejected) {
        loop.post_new<WorkerEvent::SendRejected>(sent.conversation, ack.reason);
    }
    if (loop.cache) {
        const std::uint32_t outbox_id = sent.outbox_id;
        auto stored = accepted ? outbox::confirm_sent(*loop.cache, outbox_id,
                                                      confirmed_message(loop, sent, ack))
                               : outbox::mark_failed(*loop.cache, outbox_id);
        // A cache failure is reported but does not hold back MessageSent below, so the window
        // still learns the outcome.
        if (!stored) {
            loop.fail(OperationScope::Cache, cache_text(std::move(stored.error())));
        }
    }
    loop.post_new<WorkerEvent::MessageSent>(ack.message_id, sent.outbox_id, ack.message_seq,
                                            accepted);
    if (!accepted && !rejected) {
        loop.fail(OperationScope::Send,
                  std::string(reason_text(ack.reason).value_or(kSendRetryText)));
    }
}

void expire_pending_sends(Loop& loop) {
    const LoopInstant now = loop.clock.now();
    const auto timeout = loop.inputs.ack_timeout;
    while (!loop.pending_sends.empty()) {
        // The queue is ordered by send time, so the first entry still within the timeout ends the
        // work. After a lost connection, age no longer matters and every entry expires.
        if (!loop.connection_lost && now - loop.pending_sends.front().sent_at < timeout) {
            return;
        }
        PendingSend expired = std::move(loop.pending_sends.front());
        loop.pending_sends.pop_front();
        loop.outbox_may_have_changed();
        loop.post_new<WorkerEvent::DeliveryFlags>(expired.outbox_id);
        loop.expired_sends.push_back(std::move(expired));
        // The oldest expired send is let go and can no longer be matched, so it is noted as
        // unanswered with the current time.
        if (loop.expired_sends.size() > kMaxExpiredSends) {
            loop.expired_sends.pop_front();
            note_unanswered_sends(loop, now);
        }
    }
    if (loop.connection_lost) {
        forget_tracked_sends(loop);
    }
}

void abandon_pending_sends(Loop& loop) {
    // Expired sends get no second event here, as theirs was posted when they expired.
    for (const PendingSend& sent : loop.pending_sends) {
        loop.post_new<WorkerEvent::DeliveryFlags>(sent.outbox_id);
    }
    forget_tracked_sends(loop);
}

// Keeps the latest instant: with 100 noted and 130 given, settle_from becomes 130, and a sync
// begun at 120 settles nothing. Without an instant it is cleared; while unanswered_sends stays
// true, passing one here does not fill it again, and settling waits as long as it is empty.
void note_unanswered_sends(Loop& loop, std::optional<LoopInstant> from) {
    if (!from) {
        loop.settle_from.reset();
    } else if (!loop.unanswered_sends) {
        loop.settle_from = from;
    } else if (loop.settle_from) {
        loop.settle_from = std::max(*loop.settle_from, *from);
    }
    loop.unanswered_sends = true;
}

void settle_unanswered_sends(Loop& loop, const RealtimeCommand::SettleUnansweredSends& command) {
    // The server and account are compared because the command may have been made for a cache that
    // has since been replaced.
    if (!loop.unanswered_sends || !loop.settle_from || command.sync_began < *loop.settle_from ||
        !loop.cache || loop.cache->cache.server != command.server ||
        loop.cache->cache.account != command.account) {
        return;
    }
    auto in_flight = outbox::list_in_flight(*loop.cache);
    if (!in_flight) {
        loop.fail(OperationScope::Cache, cache_text(std::move(in_flight.error())));
        return;
    }
    for (const std::uint32_t outbox_id : *in_flight) {
        // These can still be acknowledged, so they are left in flight.
        if (tracked(loop, outbox_id)) {
            continue;
        }
        // Returning here leaves unanswered_sends set, so a later command can deal with the entries
        // that remain.
        if (auto failed = outbox::mark_failed(*loop.cache, outbox_id); !failed) {
            loop.fail(OperationScope::Cache, cache_text(std::move(failed.error())));
            return;
        }
        loop.post_new<WorkerEvent::MessageSent>(0, outbox_id, 0, false);
    }
    loop.unanswered_sends = false;
    loop.settle_from.reset();
}

}  // namespace mirvok::core::realtime
