/*
 * Serves the friend, contact and blacklist requests: a handler makes sure there is a client, calls
 * the service and wraps the answer in an outcome. Changes to the blacklist and deleted friend
 * requests end by loading the whole list again, so what is shown is the service's state and not a
 * local edit. Answering a friend request is more involved: it sends its own result event, can
 * expire the session and may be followed by a directory refresh. `blacklist` and `friend_requests`
 * take a client reference, so their callers check for one first.
 */
#include "mirvok-core/worker/directory_requests.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/http/account.hpp"
#include "mirvok-core/worker/jobs/conversation_state.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

using R = WorkerRequest;
using E = WorkerEvent;

// The sign-in text is the same for every operation; the scope tells the receiver which one was
// refused.
Outcome signed_out(OperationScope scope) {
    return outcome_failure(scope, std::string(kSignInFirstText));
}

Outcome refresh(DispatchState& state) {
    constexpr auto scope = OperationScope::DirectoryRefresh;
    if (!state.client) {
        return signed_out(scope);
    }
    auto snapshot = refresh_directory(*state.client);
    if (!snapshot) {
        return outcome_failure(scope, std::move(snapshot.error()));
    }
    EventSender& events = state.context.events;
    // Presence and the cached avatars are queued before the directory is returned, so they are on
    // their way ahead of the list they belong to.
    post_event(events, std::make_unique<E::PresenceLoaded>(std::move(snapshot->presence)));
    // Limits the cache reads for a long directory; a shorter one has all its entries looked up.
    // The loop needs the entries' keys, so it must run before they are moved into the event.
    const std::size_t shown = std::min(snapshot->entries.size(), kDirectoryAvatarEntries);
    for (std::size_t i = 0; i < shown; ++i) {
        load_cached_avatar(account_cache_of(state), snapshot->entries[i].key, events);
    }
    return outcome_event(scope, std::make_unique<E::DirectoryLoaded>(std::move(snapshot->entries)));
}

Outcome search(DispatchState& state, const R::SearchUser& request) {
    constexpr auto scope = OperationScope::Directory;
    if (!state.client) {
        return signed_out(scope);
    }
    auto found = search_user(*state.client, request.keyword);
    if (!found) {
        return outcome_failure(scope, std::move(found.error()));
    }
    return outcome_event(scope, std::make_unique<E::UserSearchResult>(std::move(*found)));
}

// A failure is no failed outcome here. The card or the error text, the sign-in text included,
// travels inside the event with the user id, so the receiver can match it to the card it asked
// for.
Outcome contact_card(DispatchState& state, const R::LoadContactCard& request) {
    expected<FriendCandidate, std::string> card =
        state.client ? fetch_contact_card(*state.client, request.user_id)
                     : unexpected(std::string(kSignInFirstText));
    return outcome_event(OperationScope::BotProfile,
                         std::make_unique<E::ContactCardLoaded>(request.user_id, std::move(card)));
}

// Failures name the candidate's uid, as the success does, so the result can be shown at the right
// person even when several requests are under way.
Outcome apply(DispatchState& state, const R::ApplyFriend& request) {
    constexpr auto scope = OperationScope::Directory;
    const std::string& uid = request.candidate.uid;
    if (!state.client) {
        return outcome_event(
            scope, std::make_unique<E::FriendRequestFailed>(uid, std::string(kSignInFirstText)));
    }
    auto applied = apply_friend(*state.client, request.candidate, request.remark);
    if (!applied) {
        return outcome_event(
            scope, std::make_unique<E::FriendRequestFailed>(uid, std::move(applied.error())));
    }
    return outcome_event(scope, std::make_unique<E::FriendRequestSent>(uid));
}

Outcome remove_friend(DispatchState& state, const R::DeleteFriend& request) {
    constexpr auto scope = OperationScope::RemoveFriend;
    if (!state.client) {
        return signed_out(scope);
    }
    if (auto removed = delete_friend(*state.client, request.contact); !removed) {
        return outcome_failure(scope, std::move(removed.error()));
    }
    // The directory is not loaded again; the event names the contact for the receiver to take off
    // its list.
    return outcome_event(scope, std::make_unique<E::FriendDeleted>(request.contact));
}

Outcome blacklist(ApiClient& client) {
    constexpr auto scope = OperationScope::Blacklist;
    auto blocked = fetch_blacklist(client);
    if (!blocked) {
        return outcome_failure(scope, std::move(blocked.error()));
    }
    return outcome_event(scope, std::make_unique<E::BlacklistLoaded>(std::move(*blocked)));
}

Outcome set_blacklisted(DispatchState& state, const R::SetUserBlacklisted& request) {
    constexpr auto scope = OperationScope::Blacklist;
    if (!state.client) {
        return signed_out(scope);
    }
    if (auto changed = set_user_blacklisted(*state.client, request.person, request.add); !changed) {
        return outcome_failure(scope, std::move(changed.error()));
    }
    // The change has been made by now. If this load fails, the outcome is a failure under the same
    // scope although the blacklist did change.
    return blacklist(*state.client);
}

Outcome remark(DispatchState& state, const R::SetFriendRemark& request) {
    constexpr auto scope = OperationScope::FriendRemark;
    if (!state.client) {
        return signed_out(scope);
    }
    auto entry = set_friend_remark(*state.client, request.person, request.remark);
    if (!entry) {
        return outcome_failure(scope, std::move(entry.error()));
    }
    // Uses the name in the returned entry, not the requested remark, so the conversation title
    // matches the entry being shown. It has to run before the entry is moved into the event.
    store_conversation_title(account_cache_of(state), state.context.events, entry->key,
                             entry->name);
    return outcome_event(scope, std::make_unique<E::FriendRemarkSaved>(std::move(*entry)));
}

Outcome friend_requests(ApiClient& client) {
    constexpr auto scope = OperationScope::FriendInvites;
    auto requests = fetch_friend_requests(client);
    if (!requests) {
        return outcome_failure(scope, std::move(requests.error()));
    }
    return outcome_event(scope, std::make_unique<E::FriendRequestsLoaded>(std::move(*requests)));
}

Outcome delete_request(DispatchState& state, const R::DeleteFriendRequest& request) {
    constexpr auto scope = OperationScope::FriendInvites;
    if (!state.client) {
        return signed_out(scope);
    }
    if (auto deleted = delete_friend_request(*state.client, request.request_id); !deleted) {
        return outcome_failure(scope, std::move(deleted.error()));
    }
    return friend_requests(*state.client);
}

// Settles first whether the answer took effect, then sends that result, and only after a success
// refreshes the lists it touches. The last list becomes the outcome; a failed answer or an expired
// session has none.
std::optional<Outcome> answer(DispatchState& state, const R::AnswerFriendRequest& request) {
    const std::string user_id = request.request.to_uid;
    // Accepting gives 1 and refusing gives 2. The same number is looked for in an entry's status
    // and sent as the event's result.
    const std::uint64_t wanted = request.accept ? 1 : 2;
    // Stands as it is when there is no client; otherwise one of the branches below replaces it.
    expected<std::int64_t, std::string> result = unexpected(std::string(kSignInFirstText));
    // Filled only when the check after a failure has already fetched the list, which saves a
    // second fetch at the end.
    std::optional<std::vector<FriendRequest>> held;
    if (state.client) {
        if (auto answered = answer_friend_request(*state.client, request.request, request.accept)) {
            result = static_cast<std::int64_t>(wanted);
        } else {
            // The answer may have reached the service before the failure.
            auto fresh = fetch_friend_requests(*state.client);
            // Both the user and the status must match. Accepting "u7" counts as done if the list
            // has "u7" with status 1; another status, or a failed fetch, does not.
            const bool applied =
                fresh && std::any_of(fresh->begin(), fresh->end(), [&](const FriendRequest& entry) {
                    return entry.to_uid == user_id && entry.status == wanted;
                });
            if (applied) {
                result = static_cast<std::int64_t>(wanted);
                held = std::move(*fresh);
            } else {
                // Keeps the error of the answer itself; an error of the check that followed is not
                // shown.
                result = unexpected(std::move(answered.error()));
            }
        }
        // Covers the answer and the check after it. An expired session sends no answer event, and
        // returning at once keeps the client from being used further.
        if (take_unauthorised(state)) {
            expire_session(state);
            return std::nullopt;
        }
    }
    // Read before `result` is moved into the event.
    const bool answered = result.has_value();
    // A closed event queue only drops the answer; the loop serves on.
    send_event_blocking(state.context.events,
                        std::make_unique<E::FriendRequestAnswered>(user_id, std::move(result)));
    // The failure text has already gone out in the event, so a failed answer needs no outcome as
    // well.
    if (!answered || !state.client) {
        return std::nullopt;
    }
    // Refusing adds no friend, so only accepting refreshes the directory. A failed refresh is
    // passed over, since the answer itself has been reported.
    if (request.accept) {
        if (auto snapshot = refresh_directory(*state.client)) {
            post_event(state.context.events,
                       std::make_unique<E::PresenceLoaded>(std::move(snapshot->presence)));
            post_event(state.context.events,
                       std::make_unique<E::DirectoryLoaded>(std::move(snapshot->entries)));
        }
    }
    if (held) {
        return outcome_event(OperationScope::FriendInvites,
                             std::make_unique<E::FriendRequestsLoaded>(std::move(*held)));
    }
    // Reached when the answer succeeded at the first try and no list is at hand yet.
    return friend_requests(*state.client);
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, const R::RefreshDirectory&) {
    return refresh(state);
}
std::optional<Outcome> handle(DispatchState& state, const R::SearchUser& request) {
    return search(state, request);
}
std::optional<Outcome> handle(DispatchState& state, const R::LoadContactCard& request) {
    return contact_card(state, request);
}
std::optional<Outcome> handle(DispatchState& state, const R::ApplyFriend& request) {
    return apply(state, request);
}
std::optional<Outcome> handle(DispatchState& state, const R::DeleteFriend& request) {
    return remove_friend(state, request);
}
std::optional<Outcome> handle(DispatchState& state, const R::LoadBlacklist&) {
    if (!state.client) {
        return signed_out(OperationScope::Blacklist);
    }
    return blacklist(*state.client);
}
std::optional<Outcome> handle(DispatchState& state, const R::SetUserBlacklisted& request) {
    return set_blacklisted(state, request);
}
std::optional<Outcome> handle(DispatchState& state, const R::SetFriendRemark& request) {
    return remark(state, request);
}
// Checks for a client itself, because `friend_requests` works on a reference and cannot report a
// missing one.
std::optional<Outcome> handle(DispatchState& state, const R::LoadFriendRequests&) {
    if (!state.client) {
        return signed_out(OperationScope::FriendInvites);
    }
    return friend_requests(*state.client);
}
std::optional<Outcome> handle(DispatchState& state, const R::AnswerFriendRequest& request) {
    return answer(state, request);
}
std::optional<Outcome> handle(DispatchState& state, const R::DeleteFriendRequest& request) {
    return delete_request(state, request);
}

}  // namespace mirvok::core
