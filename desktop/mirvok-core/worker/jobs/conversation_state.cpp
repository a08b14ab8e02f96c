/*
 * Moves per-conversation state through up to three places: the account store's pending rows, the
 * cache database and the service. For drafts, a pending row is written first, the request follows,
 * and the same row is confirmed only after success, so whatever fails in between is found again by
 * `collect_pending_drafts`. Settings run the other way, service first and cache second. Once the
 * service has accepted a change, trouble in the cache or the real-time queue is mostly posted as
 * an event instead of returned.
 */
#include "mirvok-core/worker/jobs/conversation_state.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/synced_cache/conversation_snapshot.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

ConversationDraft draft_of(StoreDraftRow row) {
    return ConversationDraft{
        {std::move(row.channel_id), static_cast<std::uint8_t>(row.channel_type)},
        std::move(row.draft)};
}

// Constant texts: the column is chosen here, never built from data.
std::string_view setting_update(ConversationSetting which) {
    // `?1` to `?4` are the row's key and `?5` the new value, in the order in which `store_setting`
    // lists its parameters; the two must change together. There is no default branch, so a value
    // outside the enumerators falls through to the empty text below.
    switch (which) {
        case ConversationSetting::Pinned:
            return "UPDATE conversation_v1 SET pinned=?5 WHERE server=?1 AND account=?2 AND "
                   "channel=?3 AND kind=?4";
        case ConversationSetting::Muted:
            return "UPDATE conversation_v1 SET muted=?5 WHERE server=?1 AND account=?2 AND "
                   "channel=?3 AND kind=?4";
    }
    return {};
}

// Every value other than `Pinned` yields "mute", so a further enumerator needs its own branch here
// as well as in `setting_update`.
std::string_view setting_member(ConversationSetting which) {
    return which == ConversationSetting::Pinned ? "top" : "mute";
}

expected<void, cache::Error> store_setting(cache::CacheDb& cache, const ConversationKey& key,
                                           ConversationSetting which, bool value) {
    // An UPDATE that matches no row still succeeds, so a conversation the cache does not hold gets
    // no row from this. The result is handed to the store sync in either case.
    auto changed = cache::execute(cache.connection, setting_update(which),
                                  {cache.server, cache.account, key.channel_id, key.kind, value});
    if (!changed) {
        return unexpected(std::move(changed.error()));
    }
    return cache::sync_sdk_after_write(cache, static_cast<std::uint64_t>(*changed));
}

}  // namespace

// With pending drafts for A, B and C and B recorded as disbanded, the result is A and C, and B's
// row is confirmed. An error part way returns no list at all, while rows confirmed before it stay
// confirmed.
expected<std::vector<ConversationDraft>, std::string> collect_pending_drafts(cache::CacheDb& cache,
                                                                             SdkStore& store) {
    auto disbanded = cache::list_disbanded_groups(cache);
    if (!disbanded) {
        return unexpected(std::move(disbanded.error()).take_text());
    }
    auto pending = store.list_pending_drafts();
    if (!pending) {
        return unexpected(std::move(pending.error()));
    }
    std::vector<ConversationDraft> kept;
    for (StoreDraftRow& row : *pending) {
        ConversationDraft draft = draft_of(std::move(row));
        if (!disbanded->contains(draft.conversation)) {
            kept.push_back(std::move(draft));
            continue;
        }
        // The last argument selects the operation: `false` writes the draft as pending, `true`
        // confirms it. Confirming passes the text along with the key, so hand over the text
        // exactly as it was read.
        if (auto confirmed =
                store.put_or_confirm_pending_draft(draft.conversation, draft.text, true);
            !confirmed) {
            return unexpected(std::move(confirmed.error()));
        }
    }
    return kept;
}

expected<std::vector<ConversationDraft>, std::string> load_pending_drafts(cache::CacheDb& cache) {
    auto store = open_account_sdk_store(cache);
    if (!store) {
        return unexpected(std::move(store.error()));
    }
    return collect_pending_drafts(cache, *store);
}

void drop_conversation_extras(std::vector<ConversationDraft>& drafts, const ConversationKey& key) {
    std::erase_if(drafts,
                  [&](const ConversationDraft& draft) { return draft.conversation == key; });
}

expected<ConversationExtraVersion, std::string> sync_conversation_drafts(
    ApiClient& api, cache::CacheDb* cache, std::uint64_t since_version, EventSender& events) {
    auto result = latest_conversation_extra_version(api, since_version);
    // Without a service result there is nothing to merge into, and the pending drafts wait for the
    // next call. From here on local failures are posted as events, and the service's result is
    // returned regardless.
    if (!result || cache == nullptr) {
        return result;
    }
    auto store = open_account_sdk_store(*cache);
    if (!store) {
        post_operation_failed(events, OperationScope::ConversationDrafts, std::move(store.error()));
        return result;
    }
    auto pending = collect_pending_drafts(*cache, *store);
    if (!pending) {
        post_operation_failed(events, OperationScope::ConversationDrafts,
                              std::move(pending.error()));
        return result;
    }
    // `stopped` ends the loop, whereas `first_failure` only remembers the first refused upload
    // while the remaining drafts are still tried.
    std::optional<std::string> stopped;
    std::optional<std::string> first_failure;
    for (const ConversationDraft& draft : *pending) {
        // Dropped before the upload and whatever its outcome, so that a failed request cannot let
        // the service's text replace the newer local one in the returned list.
        drop_conversation_extras(result->drafts, draft.conversation);
        auto saved = save_conversation_extra(api, draft.conversation, draft.text);
        if (saved) {
            if (auto confirmed =
                    store->put_or_confirm_pending_draft(draft.conversation, draft.text, true);
                !confirmed) {
                stopped = std::move(confirmed.error());
                break;
            }
            post_event(events, std::make_unique<WorkerEvent::ConversationDraftsUpdated>(
                                   draft.conversation, draft.text));
            continue;
        }
        // Once the client is unauthorised the remaining uploads are pointless, so the loop ends
        // here; the unconfirmed drafts stay pending.
        if (api.unauthorized()) {
            stopped = std::move(saved.error());
            break;
        }
        if (!first_failure) {
            first_failure = std::move(saved.error());
        }
    }
    // At most one failure is reported per call, and the one that stopped the loop wins. If A is
    // refused, B is refused and C finds the client unauthorised, only C's text is posted.
    if (auto reported = stopped ? std::move(stopped) : std::move(first_failure)) {
        post_operation_failed(events, OperationScope::ConversationDrafts, std::move(*reported));
    }
    return result;
}

expected<void, std::string> save_conversation_draft(ApiClient& api, cache::CacheDb* cache,
                                                    const ConversationKey& key,
                                                    std::string_view draft,
                                                    AccountScopeSlot& account_slot) {
    // What the locked section hands to the unlocked one. The opened store travels along so that
    // the confirmation after the request uses the same handle that wrote the pending row.
    struct Pending {
        bool skip = false;
        std::optional<SdkStore> store;
    };
    auto pending =
        account_slot.with([&](AccountScopeState& state) -> expected<Pending, std::string> {
            // Tested in the same locked section as the pending write, so the exit's save cannot
            // fall between the test and the write.
            if (state.drafts_saved_for_exit) {
                return Pending{true, std::nullopt};
            }
            // Without a cache no pending row is kept, but the request below is still sent.
            if (cache == nullptr) {
                return Pending{};
            }
            auto store = open_account_sdk_store(*cache);
            if (!store) {
                return unexpected(std::move(store.error()));
            }
            if (auto put = store->put_or_confirm_pending_draft(key, draft, false); !put) {
                return unexpected(std::move(put.error()));
            }
            return Pending{false, std::move(*store)};
        });
    if (!pending) {
        return unexpected(std::move(pending.error()));
    }
    // Skipping counts as success, so the caller cannot tell it from a draft that was sent.
    if (pending->skip) {
        return {};
    }
    // Returning before the confirmation is what keeps the draft pending for a later delivery.
    if (auto saved = save_conversation_extra(api, key, draft); !saved) {
        return saved;
    }
    if (pending->store) {
        return pending->store->put_or_confirm_pending_draft(key, draft, true);
    }
    return {};
}

expected<void, RetryableError> clear_unread_on_server(ApiClient& api, RealtimeSender& realtime,
                                                      const ConversationKey& key,
                                                      std::uint32_t read_position,
                                                      EventSender& events) {
    auto cleared = clear_unread(api, key, read_position);
    if (!cleared) {
        return unexpected(std::move(cleared.error()));
    }
    // A snapshot from the service takes precedence; only without one is the command built from the
    // unread count and the position that was just sent.
    RealtimeCommand command =
        cleared->snapshot
            ? RealtimeCommand{RealtimeCommand::ApplyUnreadSnapshot{key, *cleared->snapshot}}
            : RealtimeCommand{
                  RealtimeCommand::ApplyReadPosition{key, cleared->unread, read_position}};
    // The service has already taken the clear, so a closed real-time queue is only reported.
    // Returning an error would make `sync_unread_state` treat the entry as not cleared.
    if (!send_realtime_command_blocking(realtime, std::move(command))) {
        post_operation_failed(events, OperationScope::Read,
                              std::string(kUnreadSyncUnavailableText));
    }
    return {};
}

void sync_unread_state(PendingUnreadClears& pending_clears,
                       const std::unordered_set<ConversationKey>& handled,
                       const RequestReceiver& request_queue, ApiClient& api,
                       RealtimeSender& realtime, EventSender& events) {
    // The iterator is advanced by hand because `erase` returns the next entry. `key` and
    // `position` refer into the map node and must not be used after the erase.
    for (auto entry = pending_clears.begin(); entry != pending_clears.end();) {
        const auto& [key, position] = *entry;
        if (handled.contains(key) || queue_ended(request_queue) || api.unauthorized()) {
            ++entry;
            continue;
        }
        auto cleared = clear_unread_on_server(api, realtime, key, position, events);
        // The unauthorised test comes first and holds back even a successful reply. A retryable
        // error keeps the entry too; a final refusal falls through and is confirmed and erased
        // like a success, so it is not repeated forever.
        if (api.unauthorized() || (!cleared && cleared.error().retryable)) {
            ++entry;
            continue;
        }
        // The client may carry no account store, in which case only the map entry goes. A failed
        // confirmation is posted and does not keep the entry.
        if (SdkStore* store = api.account_store()) {
            if (auto confirmed = store->put_or_confirm_pending_unread_clear(key, position, true);
                !confirmed) {
                post_operation_failed(events, OperationScope::Cache, std::move(confirmed.error()));
            }
        }
        entry = pending_clears.erase(entry);
    }
}

expected<void, std::string> set_conversation_setting(ApiClient& api, cache::CacheDb* cache,
                                                     const ConversationKey& key,
                                                     ConversationSetting which, bool value,
                                                     EventSender& events) {
    JsonValue body = JsonValue::object();
    // The service gets a number, not a JSON boolean: pinning sends `{"top":1}`, unmuting sends
    // `{"mute":0}`.
    body[std::string(setting_member(which))] = value ? 1 : 0;
    if (auto updated = update_conversation_setting(api, key, body); !updated) {
        return updated;
    }
    if (cache) {
        // The service already holds the new value, so a cache failure is reported and the window
        // is still told.
        report_cache_error(store_setting(*cache, key, which, value), events);
    }
    // The second argument tells the settings apart: unmuting posts `true, false`, pinning posts
    // `false, true`.
    post_event(events, std::make_unique<WorkerEvent::ConversationSettingChanged>(
                           key, which == ConversationSetting::Muted, value));
    return {};
}

void store_conversation_title(cache::CacheDb* cache, EventSender& events,
                              const ConversationKey& key, std::string_view title) {
    if (cache) {
        report_cache_error(cache::set_conversation_title(*cache, key, title), events);
    }
}

}  // namespace mirvok::core
