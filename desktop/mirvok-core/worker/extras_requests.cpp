/*
 * Serves the read-receipt setting, pinned messages and emoji reactions of a conversation, each as
 * a service call followed by local bookkeeping. Receipt and pin requests return outcomes, so the
 * loop's tail checks the session for them. Reaction requests post their own events and return
 * nothing, so they check the session here after each service call. A reaction toggle is recorded
 * in `reaction_toggles` and then runs the same synchronisation as a plain sync request.
 */
#include "mirvok-core/worker/extras_requests.hpp"

#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/messages/pins.hpp"
#include "mirvok-core/messages/reactions_bots.hpp"
#include "mirvok-core/messages/read_reports.hpp"
#include "mirvok-core/payload/collection_steps.hpp"
#include "mirvok-core/worker/directory_requests.hpp"
#include "mirvok-core/worker/history_requests.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core {

namespace {

// Requests 73 (`wanted` none: ask the service) and 74.
std::optional<Outcome> receipt_setting(DispatchState& state, const ConversationKey& key,
                                       std::optional<bool> wanted) {
    constexpr auto scope = OperationScope::ReceiptSetting;
    if (key.kind != kPersonConversation) {
        return std::nullopt;
    }
    if (!state.client) {
        return outcome_failure(scope, std::string(kSignInFirstText));
    }
    bool enabled = false;
    // This tests whether a value was given, not whether it is true: a request to switch receipts
    // off arrives as a present `false` and still updates the service.
    if (wanted) {
        enabled = *wanted;
        // The service takes the switch as a number, so `true` is sent as `{"receipt": 1}` and
        // `false` as `{"receipt": 0}`.
        const JsonValue body{{"receipt", enabled ? 1 : 0}};
        if (auto updated = update_conversation_setting(*state.client, key, body); !updated) {
            return outcome_failure(scope, std::move(updated.error()));
        }
    } else {
        auto fetched = fetch_read_receipt_setting(*state.client, key.channel_id);
        if (!fetched) {
            return outcome_failure(scope, std::move(fetched.error()));
        }
        enabled = *fetched;
    }
    // This comes after the service step, so the real-time loop is told only a value the service
    // accepted or returned.
    if (!send_realtime_command_blocking(state.context.realtime,
                                        RealtimeCommand{RealtimeCommand::SetReadReceiptSetting{
                                            key, static_cast<std::uint8_t>(enabled ? 1 : 0)}})) {
        return outcome_failure(scope, std::string(kMessageLinkUnavailableText));
    }
    state.receipt_settings->with([&](auto& table) { table.insert_or_assign(key, enabled); });
    return Outcome{scope, std::make_unique<WorkerEvent::ReadReceiptSetting>(key, enabled)};
}

Outcome sync_pins(DispatchState& state, WorkerRequest::SyncPinnedMessages& request) {
    constexpr auto scope = OperationScope::PinnedMessages;
    if (!state.client) {
        return outcome_failure(scope, std::string(kSignInFirstText));
    }
    auto pinned = sync_pinned_messages(*state.client, request.conversation);
    if (!pinned) {
        return outcome_failure(scope, std::move(pinned.error()));
    }
    // Without an open account cache there is no local record of cleared or deleted messages, and
    // the service's list goes out unfiltered.
    if (cache::CacheDb* cache = account_cache_of(state)) {
        CacheVisibility visibility{*cache};
        auto kept = payload::keep_visible_message_refs(std::move(*pinned), request.conversation,
                                                       visibility);
        // A failed cache lookup fails the whole request, so entries whose visibility could not be
        // settled are not shown.
        if (!kept) {
            return outcome_failure(scope, kept.error().text());
        }
        pinned = std::move(*kept);
    }
    return Outcome{scope, std::make_unique<WorkerEvent::PinnedMessagesLoaded>(
                              std::move(request.conversation), std::move(*pinned))};
}

Outcome pin(DispatchState& state, WorkerRequest::PinMessage& request) {
    constexpr auto scope = OperationScope::MessagePin;
    if (!state.client) {
        return outcome_failure(scope, std::string(kSignInFirstText));
    }
    // The call returns the conversation's pinned list after the change, so no second read is
    // needed and the answer has the same event type as a pin synchronisation.
    auto pinned = pin_message(*state.client, request.message, request.pin);
    if (!pinned) {
        return outcome_failure(scope, std::move(pinned.error()));
    }
    return Outcome{scope, std::make_unique<WorkerEvent::PinnedMessagesLoaded>(
                              std::move(request.message.conversation), std::move(*pinned))};
}

// Takes the unauthorised flag after a service step: true when the session expired.
bool expired(DispatchState& state) {
    // Callers must return at once on true: the session has already been expired and the loop is
    // set to end, so a further service call or error event would come too late.
    if (take_unauthorised(state)) {
        expire_session(state);
        return true;
    }
    return false;
}

void sync_reactions_from(DispatchState& state, const ConversationKey& key, std::uint64_t cursor) {
    auto synced = sync_reactions_job(*state.client, account_cache_of(state), key, cursor,
                                     state.reaction_toggles, state.context.events);
    // The session is checked before the result, so a call that failed because the client was
    // rejected shows up as an expired session and not as a reaction failure.
    if (expired(state)) {
        return;
    }
    if (!synced) {
        post_operation_failed(state.context.events, OperationScope::MessageReaction,
                              std::move(synced.error()));
    }
}

void sync_reactions_request(DispatchState& state, const WorkerRequest::SyncReactions& request) {
    if (!state.client) {
        post_operation_failed(state.context.events, OperationScope::MessageReaction,
                              std::string(kSignInFirstText));
        return;
    }
    sync_reactions_from(state, request.conversation, request.cursor);
}

void toggle(DispatchState& state, WorkerRequest::ToggleReaction& request) {
    const ChatMessage& message = request.message;
    if (!state.client) {
        // A failed toggle is reported on the message itself, with the text as the event's last
        // argument, and not as a general operation failure.
        post_event(state.context.events,
                   std::make_unique<WorkerEvent::ReactionsChanged>(message.conversation, message.id,
                                                                   std::string(kSignInFirstText)));
        return;
    }
    auto toggled = toggle_reaction(*state.client, message, request.emoji);
    if (expired(state)) {
        return;
    }
    if (!toggled) {
        post_event(state.context.events,
                   std::make_unique<WorkerEvent::ReactionsChanged>(message.conversation, message.id,
                                                                   std::move(toggled.error())));
        return;
    }
    // The note has to be in the table before the synchronisation below, which receives that table.
    // With toggles of one message at cursors 7 and then 9, only 9 remains if the first is still
    // noted.
    state.reaction_toggles[message.conversation].insert_or_assign(message.id, request.cursor);
    sync_reactions_from(state, message.conversation, request.cursor);
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::LoadReadReceiptSetting& load) {
    return receipt_setting(state, load.conversation, std::nullopt);
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SetReadReceiptSetting& set) {
    return receipt_setting(state, set.conversation, set.enabled);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::SyncPinnedMessages& pins) {
    return sync_pins(state, pins);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::PinMessage& one) {
    return pin(state, one);
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SyncReactions& sync) {
    sync_reactions_request(state, sync);
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::ToggleReaction& reaction) {
    toggle(state, reaction);
    return std::nullopt;
}

}  // namespace mirvok::core
