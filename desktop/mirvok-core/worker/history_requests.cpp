/*
 * Answers the requests that read message history: search, one message with its surroundings, the
 * newest page, older pages and the final form of a streamed message. Every page fetched from the
 * service passes through settle_page, which applies clears, deletions and local edits before the
 * page is stored and handed out; pages read from the cache skip it. Most cases report failure
 * inside their own event, search returns a failed outcome, and the stream case answers the
 * real-time loop instead of returning an outcome.
 */
#include "mirvok-core/worker/history_requests.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/messages/message_changes.hpp"
#include "mirvok-core/messages/search_reminders.hpp"
#include "mirvok-core/payload/collection_steps.hpp"
#include "mirvok-core/realtime/outbox_flush.hpp"
#include "mirvok-core/sdk_migration/history_pages.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/worker/directory_requests.hpp"
#include "mirvok-core/worker/jobs/history_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

using Messages = std::vector<ChatMessage>;

// Null when nobody is signed in. The pointer refers into the state, so it must not be kept past a
// change of the client.
ApiClient* client_of(DispatchState& state) {
    return state.client ? &*state.client : nullptr;
}

// What a case does to a page between the settling steps: `keep` narrows the messages after the
// deletions, `accept` may drop the page after the fold of local edits, before anything is written.
struct SettleHooks {
    std::function<void(Messages&)> keep;
    std::function<bool(const Messages&)> accept;
};

// Settles a fetched page in place. A failed fold of local edits gives its text; a page that
// `accept` refused gives false and is left unwritten; otherwise true.
expected<bool, std::string> settle_page(DispatchState& state, const ConversationKey& key,
                                        HistoryPage& page, const SettleHooks& hooks = {}) {
    cache::CacheDb* cache = account_cache_of(state);
    EventSender& events = state.context.events;
    std::optional<std::uint64_t> cleared;
    if (page.cleared_through) {
        cleared = *page.cleared_through;
    }
    // The clear and the deletions come first and are not undone if the page is refused or the fold
    // fails later. This call is made even when the page names no clear, with an empty value.
    apply_history_clear(cache, events, key, cleared);
    if (!page.deleted_ids.empty()) {
        post_event(events,
                   delete_messages_locally(cache, client_of(state), events, key, page.deleted_ids));
    }
    if (hooks.keep) {
        hooks.keep(page.messages);
    }
    // The fold takes the messages by move, so after a failure the page no longer holds them and
    // the caller must not hand it out. Without a cache the messages stay as fetched.
    if (cache) {
        auto folded = cache::overlay_local_edits(*cache, std::move(page.messages));
        if (!folded) {
            return unexpected(folded.error().text());
        }
        page.messages = std::move(*folded);
    }
    if (hooks.accept && !hooks.accept(page.messages)) {
        return false;
    }
    // From here on errors are only reported as events: a page that could not be stored, or sends
    // that could not be confirmed, still settles as true and reaches the view.
    if (cache) {
        report_cache_error(store_history_page(*cache, page.messages), events);
        if (auto confirmed = confirm_synced_sends(state.context.realtime, page.messages,
                                                  page.own_client_msg_nos);
            !confirmed) {
            post_operation_failed(events, OperationScope::Cache, std::move(confirmed.error()));
        }
    }
    // Reactions and read counts leave the page here. Afterwards callers may use only what was not
    // moved out, such as the messages and the older cursor.
    merge_page_extras(cache, key, std::move(page.reactions), std::move(page.read_counts), events);
    return true;
}

std::optional<Outcome> search_messages(DispatchState& state,
                                       WorkerRequest::SearchMessages& request) {
    constexpr auto scope = OperationScope::MessageSearch;
    if (!state.client) {
        return outcome_failure(scope, std::string(kSignInFirstText));
    }
    auto found =
        core::search_messages(*state.client, request.conversation, request.keyword, request.page);
    if (!found) {
        return outcome_failure(scope, std::move(found.error()));
    }
    std::vector<payload::MessageSearchHit> hits = std::move(found->hits);
    // Hits are narrowed by what the account's cache lets be seen. If that cannot be decided the
    // whole search fails rather than showing unfiltered hits; without a cache there is nothing to
    // filter by.
    if (cache::CacheDb* cache = account_cache_of(state)) {
        CacheVisibility visibility{*cache};
        auto kept = payload::keep_visible_search_hits(std::move(hits), visibility);
        if (!kept) {
            return outcome_failure(scope, kept.error().text());
        }
        hits = std::move(*kept);
    }
    // The more-pages flag comes from the service's answer, not from the filtered list, so a page
    // can be empty and still have a successor.
    return outcome_event(
        scope, std::make_unique<WorkerEvent::MessageSearchResults>(
                   std::move(request.keyword), std::move(hits), std::move(request.conversation),
                   request.page, found->has_more));
}

// Gives the page around the target from the service, or from the cache when the fetch failed in a
// way worth retrying. A page that was fetched but could not be settled never falls back to the
// cache.
expected<Messages, std::string> locate(DispatchState& state, const ConversationKey& key,
                                       std::uint64_t target) {
    if (!state.client) {
        return unexpected(std::string(kSignInFirstText));
    }
    auto fetched = fetch_messages_around_seq(*state.client, key, target);
    if (fetched) {
        const auto holds_target = [target](const Messages& messages) {
            return std::ranges::any_of(messages,
                                       [target](const ChatMessage& m) { return m.seq == target; });
        };
        // The target is looked for after deletions and local edits. If it is not among the
        // messages, the page is not stored and the text says the original is gone.
        auto settled = settle_page(state, key, *fetched, SettleHooks{{}, holds_target});
        if (!settled) {
            return unexpected(std::move(settled.error()));
        }
        if (!*settled) {
            return unexpected(std::string(kOriginalGoneText));
        }
        return std::move(fetched->messages);
    }
    cache::CacheDb* cache = account_cache_of(state);
    // Sequence number 0 names no message to look around, and a final error from the service is not
    // covered up with cached messages.
    if (cache && target != 0 && fetched.error().retryable) {
        if (auto cached = load_cached_page_around(*cache, key, target)) {
            KeptAccountStore store;
            load_page_extras(*cache, store, key, *cached, std::nullopt, state.context.events);
            return std::move(*cached);
        }
    }
    return unexpected(std::move(fetched.error().message));
}

// Success and failure both travel inside the same event, with the conversation and target it
// belongs to.
std::optional<Outcome> locate_message(DispatchState& state, WorkerRequest::LocateMessage& request) {
    auto located = locate(state, request.conversation, request.target_seq);
    return outcome_event(
        OperationScope::History,
        std::make_unique<WorkerEvent::MessageLocated>(
            std::move(located), std::move(request.conversation), request.target_seq));
}

// Requests 94 (`cached_first`) and 95.
std::optional<Outcome> load_newest_page(DispatchState& state, ConversationKey key,
                                        bool cached_first) {
    cache::CacheDb* cache = account_cache_of(state);
    // A cached page ends the case without asking the service and without an outcome. Only when
    // there is none does the first load go on to the fetch below.
    if (cached_first && cache) {
        KeptAccountStore store;
        if (load_cached_history(*cache, store, key, state.context.events)) {
            return std::nullopt;
        }
    }
    // This default stands when there is no client; a failed fetch or settling replaces it. The key
    // is moved only on the successful road, so it is still whole for the failure events.
    RetryableError failure{std::string(kSignInFirstText), false};
    if (state.client) {
        auto fetched = fetch_history_page(*state.client, key, 0, kPullOlder);
        if (fetched) {
            auto settled = settle_page(state, key, *fetched);
            if (settled) {
                EventPtr loaded;
                if (cached_first) {
                    loaded = std::make_unique<WorkerEvent::HistoryPageLoaded>(
                        fetched->older_cursor, std::move(key), std::move(fetched->messages));
                } else {
                    loaded = std::make_unique<WorkerEvent::HistoryPageReloaded>(
                        fetched->older_cursor, std::move(key), std::move(fetched->messages));
                }
                return outcome_event(OperationScope::History, std::move(loaded));
            }
            failure = final_error(settled.error());
        } else {
            failure = std::move(fetched.error());
        }
    }
    // A first load reports only the text, while a reload also passes on whether trying again makes
    // sense.
    if (cached_first) {
        return outcome_event(OperationScope::History,
                             std::make_unique<WorkerEvent::HistoryLoadFailed>(
                                 std::move(key), std::move(failure.message)));
    }
    return outcome_event(OperationScope::History,
                         std::make_unique<WorkerEvent::ConversationStatusText>(
                             std::move(key), std::move(failure.message), failure.retryable));
}

// Asks the service first and falls back to the cache only for a retryable failure. Each of the
// three answers carries the number the request asked for, so it can be matched to that request.
std::optional<Outcome> load_older_page(DispatchState& state,
                                       WorkerRequest::LoadOlderHistory& request) {
    ConversationKey& key = request.conversation;
    const std::uint64_t before = request.before_seq;
    RetryableError failure{std::string(kSignInFirstText), false};
    if (state.client) {
        auto fetched = fetch_history_page(*state.client, key, before, kPullOlder);
        if (fetched) {
            // Only messages strictly older than the request survive, and unnumbered ones are
            // dropped. With a bound of 50, message 49 stays while 50 and 0 go. This runs before
            // storing, so the dropped ones are not written either.
            const auto below_before = [before](Messages& messages) {
                std::erase_if(messages, [before](const ChatMessage& m) {
                    return m.seq == 0 || m.seq >= before;
                });
            };
            auto settled = settle_page(state, key, *fetched, SettleHooks{below_before, {}});
            if (settled) {
                return outcome_event(OperationScope::History,
                                     std::make_unique<WorkerEvent::OlderHistoryLoadedLocally>(
                                         fetched->older_cursor, std::move(key),
                                         std::move(fetched->messages), before));
            }
            failure = final_error(settled.error());
        } else {
            failure = std::move(fetched.error());
        }
    }
    cache::CacheDb* cache = account_cache_of(state);
    if (cache && failure.retryable) {
        // The lower of the two bounds wins: 100 with a local bound of 80 reads below 80, while a
        // local bound of 120 leaves it at 100. A result of 0 skips the cache, as nothing lies
        // below it.
        std::uint64_t bound = before;
        if (request.local_bound && *request.local_bound <= bound) {
            bound = *request.local_bound;
        }
        if (bound != 0) {
            // A cache error and an empty page are treated alike: both fall through to the failure
            // event with the service's text.
            auto cached = sdk_migration::load_history_page_before(*cache, key, bound);
            if (cached && !cached->empty()) {
                KeptAccountStore store;
                load_page_extras(*cache, store, key, *cached, std::nullopt, state.context.events);
                return outcome_event(OperationScope::History,
                                     std::make_unique<WorkerEvent::OlderHistoryLoaded>(
                                         std::move(key), std::move(*cached), before));
            }
        }
    }
    return outcome_event(OperationScope::History,
                         std::make_unique<WorkerEvent::OlderHistoryLoadFailed>(
                             std::move(key), std::move(failure.message), before));
}

// The real-time loop's next step for a stream after one fetch of its final form.
RealtimeCommand stream_command(WorkerRequest::LoadStreamMessage& request,
                               expected<MessageLookup, RetryableError> lookup) {
    using Gone = RealtimeCommand::StreamMessageGone;
    // Both lambdas move the conversation and message id out of the request, so only one answer can
    // be built from it.
    const auto gone = [&] {
        return RealtimeCommand{
            Gone{std::move(request.conversation), std::move(request.message_id)}};
    };
    // The attempt number rises by one with each retry. A request one below the limit is still
    // retried; the next one arrives at the limit and, if the message is still not ready, ends as
    // gone.
    const auto retry = [&] {
        if (request.attempt >= kStreamAttemptLimit) {
            return gone();
        }
        return RealtimeCommand{RealtimeCommand::RetryStreamMessage{
            std::move(request.conversation), std::move(request.message_id), request.message_seq,
            request.attempt + 1}};
    };
    if (!lookup) {
        return lookup.error().retryable ? retry() : gone();
    }
    if (auto* found = std::get_if<message_lookup::Found>(&*lookup)) {
        return RealtimeCommand{RealtimeCommand::StoreStreamedMessage{std::move(found->message)}};
    }
    if (std::holds_alternative<message_lookup::Pending>(*lookup)) {
        return retry();
    }
    return gone();
}

void load_stream_message(DispatchState& state, WorkerRequest::LoadStreamMessage& request) {
    if (state.client) {
        auto lookup = fetch_message_at_seq(*state.client, request.conversation, request.message_id,
                                           request.message_seq);
        // The sign-in is checked before the lookup is read. A rejected one expires the session and
        // sends neither a command nor an event, so it is not mistaken for a missing message.
        if (take_unauthorised(state)) {
            expire_session(state);
            return;
        }
        // Building the command empties these two fields of the request. The copies restore them
        // when the real-time loop can no longer take the command, so the event below still names
        // the right message.
        ConversationKey key = request.conversation;
        std::string message_id = request.message_id;
        if (send_realtime_command_blocking(state.context.realtime,
                                           stream_command(request, std::move(lookup)))) {
            return;
        }
        request.conversation = std::move(key);
        request.message_id = std::move(message_id);
    }
    // Reached without a client or after a failed send; the event then goes straight to the view
    // side in place of a command.
    post_event(state.context.events,
               std::make_unique<WorkerEvent::StreamMessage>(std::move(request.conversation),
                                                            std::move(request.message_id)));
}

}  // namespace

// The handlers take the request by mutable reference because the cases move its fields into their
// answers; it must not be read again afterwards.
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::SearchMessages& search) {
    return search_messages(state, search);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LocateMessage& target) {
    return locate_message(state, target);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadHistory& newest) {
    return load_newest_page(state, std::move(newest.conversation), true);
}

// Skips the cached page, so the answer comes from the service or is a failure.
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadHistoryFromServer& reload) {
    return load_newest_page(state, std::move(reload.conversation), false);
}

// No outcome is returned, because the command or event has already been sent by then.
std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadStreamMessage& stream) {
    load_stream_message(state, stream);
    return std::nullopt;
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::LoadOlderHistory& older) {
    return load_older_page(state, older);
}

}  // namespace mirvok::core
