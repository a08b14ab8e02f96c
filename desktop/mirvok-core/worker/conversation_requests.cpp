/*
 * Serves the conversation-list requests by asking the service first and then bringing the local
 * list into line with it. Paths that end in a list go through `sync`, whose snapshot event becomes
 * the outcome. An unconfirmed deletion posts that snapshot on the side, because its outcome is
 * already a failure. `DispatchState` lends the client and the cache, either of which may be
 * absent, and the queues to the real-time loop and the events.
 */
#include "mirvok-core/worker/conversation_requests.hpp"

#include <string>
#include <utility>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/http/im_endpoint.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/worker/handover.hpp"
#include "mirvok-core/worker/jobs/conversation_state.hpp"
#include "mirvok-core/worker/jobs/conversation_sync.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

// Null when no cache is open. The pointer is borrowed from `state` and must not be kept once
// `state.cache` changes.
cache::CacheDb* cache_of(DispatchState& state) {
    return state.cache ? &state.cache->cache : nullptr;
}

// An absent client or cache is passed on as null, so the sync requests make no sign-in check of
// their own.
expected<std::unique_ptr<WorkerEvent::ConversationListSnapshot>, std::string> sync(
    DispatchState& state, bool full) {
    return conversation_sync(state.client ? &*state.client : nullptr, cache_of(state),
                             state.context.realtime, state.context.events, full);
}

Outcome sync_outcome(DispatchState& state, bool full) {
    auto synced = sync(state, full);
    if (!synced) {
        return Outcome{OperationScope::Sync, unexpected(std::move(synced.error()))};
    }
    return Outcome{OperationScope::Sync, EventPtr(std::move(*synced))};
}

Outcome failure(OperationScope scope, std::string text) {
    return Outcome{scope, unexpected(std::move(text))};
}

Outcome change_setting(DispatchState& state, const ConversationKey& key, ConversationSetting which,
                       bool value) {
    if (!state.client) {
        return failure(OperationScope::ConversationSetting, std::string(kSignInFirstText));
    }
    if (auto changed = set_conversation_setting(*state.client, cache_of(state), key, which, value,
                                                state.context.events);
        !changed) {
        return failure(OperationScope::ConversationSetting, std::move(changed.error()));
    }
    // The change already stands at this point. If the sync fails, the outcome carries the sync
    // scope, not the setting's, so the two failures can be told apart.
    return sync_outcome(state, true);
}

Outcome delete_conversation_request(DispatchState& state, const ConversationKey& key) {
    if (!state.client) {
        return failure(OperationScope::ConversationRemove, std::string(kSignInFirstText));
    }
    EventSender& events = state.context.events;
    auto deleted = delete_conversation(*state.client, key);
    if (deleted) {
        // The cached conversation goes only after the service has confirmed the deletion; a
        // refused one stays in the cache. A cache error is reported separately and the outcome is
        // still the removal, since the service has done its part.
        if (state.cache) {
            report_cache_error(cache::delete_conversation(state.cache->cache, key), events);
        }
        return Outcome{OperationScope::ConversationRemove,
                       std::make_unique<WorkerEvent::ConversationRemoved>(key)};
    }
    // `retryable` marks the unclear case here. Nothing is sent again; the flag only chooses
    // between the service's own text and the check of the list below.
    if (!deleted.error().retryable) {
        return failure(OperationScope::ConversationRemove, std::move(deleted.error().message));
    }
    // The service may have carried it out: the list shows what it holds now.
    if (auto synced = sync(state, true)) {
        // Queued before the failure is returned. If this sync fails too, its error is dropped and
        // the unconfirmed text alone is the outcome.
        post_event(events, std::move(*synced));
    }
    return failure(OperationScope::ConversationRemove, std::string(kDeletionUnconfirmedText));
}

void acknowledge_sync(DispatchState& state) {
    if (!state.client || !state.cache) {
        return;
    }
    // Starts as true so that a store that does not open, or a missing device id, counts as a
    // failure like a refused report.
    bool failed = true;
    if (auto store = open_account_sdk_store(state.cache->cache)) {
        if (auto device = load_or_create_device_id()) {
            failed =
                !report_sync_acknowledgement(*store, *state.client, *device, state.context.events);
        }
    }
    // The order of the operands matters: after a success the flag is not taken and stays for
    // whoever asks next.
    if (failed && take_unauthorised(state)) {
        expire_session(state);
    }
}

std::optional<Outcome> connect(DispatchState& state) {
    if (!state.client) {
        return std::nullopt;
    }
    ApiClient& client = *state.client;
    // The three steps share one lambda so that a failure in any of them leaves through the same
    // branch below. The profile's content is not used here; a failed fetch ends the attempt before
    // an endpoint is asked for.
    auto handed = [&]() -> expected<void, std::string> {
        if (auto profile = fetch_user_profile(client); !profile) {
            return unexpected(std::move(profile.error()));
        }
        auto endpoint = fetch_own_im_endpoint(client);
        if (!endpoint) {
            return unexpected(std::move(endpoint.error()));
        }
        return request_realtime_connect(client, state.context.realtime, std::move(*endpoint));
    }();
    if (!handed) {
        post_event(state.context.events, std::make_unique<WorkerEvent::RealtimeUnavailable>(true));
        return failure(OperationScope::Connect, std::move(handed.error()));
    }
    // Reached only after the endpoint was handed over. A failure of this sync is past the branch
    // above and comes out under the sync scope.
    return sync_outcome(state, false);
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SetConversationPinned& pin) {
    return change_setting(state, pin.conversation, ConversationSetting::Pinned, pin.value);
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SetConversationMuted& mute) {
    return change_setting(state, mute.conversation, ConversationSetting::Muted, mute.value);
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::DeleteConversation& removal) {
    return delete_conversation_request(state, removal.conversation);
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SyncConversationsFull&) {
    return sync_outcome(state, true);
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SyncConversations&) {
    return sync_outcome(state, false);
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::AcknowledgeConversationSync&) {
    acknowledge_sync(state);
    // There is no outcome for the loop to report; what the acknowledgement has to tell went out as
    // events.
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::Connect&) {
    return connect(state);
}

}  // namespace mirvok::core
