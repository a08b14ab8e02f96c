/*
 * Turns an avatar upload into an outcome by sending the picture, fetching it back and letting the
 * fetched bytes decide what is cached and shown. Group and own uploads make the two steps as
 * separate calls, while the cropped upload gets the fetched result from a single call; the three
 * meet in `read_back`. Failures travel through `missing` as avatar events, not as operation
 * failures.
 */
#include "mirvok-core/worker/avatar_requests.hpp"

#include <string>
#include <utility>
#include <variant>

#include "mirvok-core/media/avatar.hpp"
#include "mirvok-core/worker/directory_requests.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

// The text rides inside an event that names the conversation, so the receiver knows which avatar
// failed.
Outcome missing(OperationScope scope, const ConversationKey& key, std::string text) {
    return outcome_event(scope, std::make_unique<WorkerEvent::AvatarMissing>(key, std::move(text)));
}

// The event of a read-back: its failure text, or what `store_fetched_avatar` makes of it. With no
// known version the service never answers unchanged; should it, nothing new is shown.
Outcome read_back(DispatchState& state, OperationScope scope, const ConversationKey& key,
                  AvatarFetchOutcome fetched) {
    if (auto* failure = std::get_if<std::string>(&fetched)) {
        return missing(scope, key, std::move(*failure));
    }
    // Stays empty when the answer is neither a failure nor a picture, so no bytes or version are
    // passed on.
    std::optional<FetchedAvatar> avatar;
    if (auto* image = std::get_if<avatar_fetch::Fetched>(&fetched)) {
        avatar = FetchedAvatar{std::move(image->version), std::move(image->bytes)};
    }
    return outcome_event(scope,
                         store_fetched_avatar(account_cache_of(state), key, std::move(avatar)));
}

std::optional<Outcome> set_group_avatar(DispatchState& state,
                                        const WorkerRequest::SetGroupAvatar& request) {
    constexpr OperationScope scope = OperationScope::GroupAvatar;
    if (!state.client) {
        return missing(scope, request.group, std::string(kSignInFirstText));
    }
    if (auto uploaded = upload_group_avatar(*state.client, request.group, request.path);
        !uploaded) {
        return missing(scope, request.group, std::move(uploaded.error()));
    }
    return read_back(state, scope, request.group,
                     fetch_group_avatar(*state.client, request.group, std::nullopt));
}

std::optional<Outcome> set_own_avatar(DispatchState& state,
                                      const WorkerRequest::SetOwnAvatar& request) {
    constexpr OperationScope scope = OperationScope::Profile;
    // The event would need the own key, which is built from the client's uid; without a client
    // there is nothing to address it to.
    if (!state.client) {
        return std::nullopt;
    }
    const ConversationKey own{state.client->uid(), kPersonConversation};
    if (auto uploaded = upload_own_avatar(*state.client, request.path); !uploaded) {
        return missing(scope, own, std::move(uploaded.error()));
    }
    // The own avatar is fetched like any other person's, under the key built above.
    return read_back(state, scope, own, fetch_user_avatar(*state.client, own, std::nullopt));
}

// The request is not const because its PNG bytes are moved into the upload; `request.png` must not
// be read afterwards.
std::optional<Outcome> upload_cropped(DispatchState& state,
                                      WorkerRequest::UploadCroppedAvatar& request) {
    constexpr OperationScope scope = OperationScope::Avatar;
    if (!state.client) {
        return missing(scope, request.target, std::string(kSignInFirstText));
    }
    return read_back(state, scope, request.target,
                     upload_cropped_avatar(*state.client, request.target, std::move(request.png)));
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SetGroupAvatar& group) {
    return set_group_avatar(state, group);
}

std::optional<Outcome> handle(DispatchState& state, const WorkerRequest::SetOwnAvatar& own) {
    return set_own_avatar(state, own);
}

std::optional<Outcome> handle(DispatchState& state, WorkerRequest::UploadCroppedAvatar& cropped) {
    return upload_cropped(state, cropped);
}

}  // namespace mirvok::core
