#include "mirvok-core/worker/message_change_requests.hpp"

#include <string>
#include <utility>

#include "mirvok-core/messages/message_changes.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/worker/directory_requests.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

Outcome edit(DispatchState& state, WorkerRequest::EditMessage& request) {
    constexpr auto scope = OperationScope::MessageChange;
    std::string text(kSignInFirstText);
    if (state.client) {
        auto edited = edit_message(*state.client, request.message, request.new_text);
        if (edited) {
            return Outcome{scope, store_message_change(account_cache_of(state),
                                                       state.context.events, std::move(*edited))};
        }
        text = std::move(edited.error());
    }
    return Outcome{scope, std::make_unique<WorkerEvent::MessageEdited>(
                              std::move(request.message.conversation),
                              std::move(request.message.id), std::move(text))};
}

Outcome revoke(DispatchState& state, const WorkerRequest::RevokeMessage& request) {
    constexpr auto scope = OperationScope::MessageChange;
    if (!state.client) {
        return outcome_failure(scope, std::string(kSignInFirstText));
    }
    auto recalled = revoke_message(*state.client, request.message);
    if (!recalled) {
        return outcome_failure(scope, std::move(recalled.error()));
    }
    return Outcome{scope, store_message_change(account_cache_of(state), state.context.events,
                                               std::move(*recalled))};
}

Outcome delete_on_service(DispatchState& state, const WorkerRequest::DeleteMessages& request) {
    constexpr auto scope = OperationScope::MessageDelete;
    if (!state.client) {
        return outcome_failure(scope, std::string(kSignInFirstText));
    }
    auto deleted = delete_messages(*state.client, request.messages);
    if (!deleted) {
        return outcome_failure(scope, std::move(deleted.error()));
    }
    auto& [key, ids] = *deleted;
    return Outcome{scope, delete_messages_locally(account_cache_of(state), &*state.client,
                                                  state.context.events, key, std::move(ids))};
}

std::optional<Outcome> delete_here(DispatchState& state,
                                   WorkerRequest::DeleteMessagesLocally& request) {
    if (!state.client) {
        return std::nullopt;
    }
    return Outcome{
        OperationScope::MessageDelete,
        delete_messages_locally(account_cache_of(state), &*state.client, state.context.events,
                                request.conversation, std::move(request.message_ids))};
}

Outcome clear(DispatchState& state, WorkerRequest::ClearHistory& request) {
    constexpr auto scope = OperationScope::HistoryClear;
    if (!state.client) {
        return outcome_failure(scope, std::string(kSignInFirstText));
    }
    auto through = clear_history_through(*state.client, request.conversation);
    if (!through) {
        return outcome_failure(scope, std::move(through.error()));
    }
    if (cache::CacheDb* cache = account_cache_of(state)) {
        auto cleared = cache::clear_history_through(*cache, request.conversation, *through);
        report_cache_error(
            cleared ? expected<void, cache::Error>() : unexpected(std::move(cleared.error())),
            state.context.events);
    }
    return Outcome{scope, std::make_unique<WorkerEvent::HistoryCleared>(
                              std::move(request.conversation), *through)};
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::EditMessage& change) {
    return edit(state, change);
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::RevokeMessage& recall) {
    return revoke(state, recall);
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::DeleteMessages& removal) {
    return delete_on_service(state, removal);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::DeleteMessagesLocally& local) {
    return delete_here(state, local);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::ClearHistory& wipe) {
    return clear(state, wipe);
}

}  // namespace mirvok::core
