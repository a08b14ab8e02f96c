/*
 * Keeps conversation drafts and message extras in step with the service, using the client, the
 * account cache and the version counters in `DispatchState`. The two draft requests return an
 * outcome for the loop's tail, while the extras request posts its events page by page and returns
 * none. Each pull starts from the version its last success left behind, so versions move last.
 */
#include "mirvok-core/worker/draft_requests.hpp"

#include <string>
#include <utility>

#include "mirvok-core/messages/message_extras.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/worker/directory_requests.hpp"
#include "mirvok-core/worker/jobs/conversation_state.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

constexpr OperationScope kScope = OperationScope::ConversationDrafts;

Outcome signed_out() {
    return outcome_failure(kScope, std::string(kSignInFirstText));
}

Outcome sync_drafts(DispatchState& state) {
    if (!state.client) {
        return signed_out();
    }
    auto pulled = sync_conversation_drafts(*state.client, account_cache_of(state),
                                           state.draft_version, state.context.events);
    if (!pulled) {
        return outcome_failure(kScope, std::move(pulled.error()));
    }
    state.draft_version = pulled->version;
    return outcome_event(
        kScope, std::make_unique<WorkerEvent::ConversationDraftsSynced>(std::move(pulled->drafts)));
}

Outcome save_draft(DispatchState& state, const WorkerRequest::SaveConversationDraft& request) {
    if (!state.client) {
        return signed_out();
    }
    // Only a failed save ends here. The success event below repeats the text of the request, not a
    // text read back from the service.
    if (auto saved =
            save_conversation_draft(*state.client, account_cache_of(state), request.conversation,
                                    request.text, *state.context.account_scope);
        !saved) {
        return outcome_failure(kScope, std::move(saved.error()));
    }
    return outcome_event(kScope, std::make_unique<WorkerEvent::ConversationDraftsUpdated>(
                                     request.conversation, request.text));
}

void sync_extras(DispatchState& state, const ConversationKey& key) {
    if (!state.client) {
        return;
    }
    EventSender& events = state.context.events;
    cache::CacheDb* cache = account_cache_of(state);
    // A conversation seen for the first time starts at 0, and a known one keeps its version. This
    // is a reference into the map, so assigning to it below is what saves the progress.
    std::uint64_t& version = state.message_extras.try_emplace(key, 0).first->second;
    // If version 10 leads to pages ending at 25 and 40 and the second has no more, the map holds
    // 40. When the page limit is reached with more to come, the next request goes on from the
    // saved version.
    for (int page_number = 0; page_number < kMessageExtrasPagesPerRequest; ++page_number) {
        auto page = sync_message_extras(*state.client, key, static_cast<std::int64_t>(version));
        if (!page) {
            return;
        }
        if (!page->changes.empty()) {
            if (cache) {
                auto applied = cache::edit_or_revoke_message(*cache, key, page->changes);
                if (!applied) {
                    report_cache_error(applied, events);
                    return;
                }
            }
            post_event(events, std::make_unique<WorkerEvent::MessageExtrasSynced>(
                                   key, std::move(page->changes)));
        }
        // The merge must read the counts before the event below moves them away. Its failure is
        // acted on only after that event, so the counts still reach the receiver, and may be
        // posted again when the page is repeated.
        const bool merged = merge_read_counts(cache, key, page->read_counts, events);
        if (!page->read_counts.empty()) {
            post_event(events, std::make_unique<WorkerEvent::ReadCounts>(
                                   key, std::move(page->read_counts)));
        }
        if (!merged) {
            return;
        }
        version = static_cast<std::uint64_t>(page->version);
        if (!page->has_more) {
            return;
        }
    }
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SyncConversationDrafts&) {
    return sync_drafts(state);
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SaveConversationDraft& draft) {
    return save_draft(state, draft);
}

std::optional<Outcome> handle(DispatchState& state,
                              const WorkerRequest::SyncMessageExtras& extras) {
    sync_extras(state, extras.conversation);
    return std::nullopt;
}

}  // namespace mirvok::core
