/*
 * Runs two loops joined by a job queue: the first shows what the cache holds and makes jobs, the
 * second fetches from the service, writes the cache and posts results. Each thread opens the
 * account's cache for itself, so no database handle passes between them. They share the session
 * stop flag, which the fetching loop sets after a rejected sign-in and both test before working.
 * The fetching loop also watches the request queue it does not read, so it can stop between slow
 * steps.
 */
#include "mirvok-core/worker/avatar_workers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/media/avatar.hpp"
#include "mirvok-core/vocabulary/request_dispatch.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

std::optional<cache::CacheDb> open_cache(const AccountScope& scope) {
    auto opened = cache::open_database(scope.server, scope.account);
    if (!opened) {
        return std::nullopt;  // the thread goes on without a cache
    }
    return std::move(*opened);
}

EventPtr missing(const ConversationKey& key) {
    return std::make_unique<WorkerEvent::AvatarMissing>(key, std::nullopt);
}

// What the avatar thread's requests read: its cache (when it opened) and the event queue.
struct AvatarReader {
    // Null when the database did not open. It points at the thread's own cache, which outlives
    // each reader.
    cache::CacheDb* cache;
    EventSender& events;
};

// The job a request makes, after showing what the cache holds; none for a list load.
std::optional<AvatarJob> handle(AvatarReader& reader, WorkerRequest::LoadAvatar& load) {
    // The caller already has a picture of this version, so the cached one is not shown; the
    // version goes along for the service to compare.
    if (load.known_version) {
        return AvatarJob{load.subject, std::move(load.known_version), std::nullopt};
    }
    return AvatarJob{load.subject, load_cached_avatar(reader.cache, load.subject, reader.events),
                     std::nullopt};
}

std::optional<AvatarJob> handle(AvatarReader& reader, const WorkerRequest::LoadAvatars& list) {
    // With 40 subjects the first 24 are looked up; with 5, all 5.
    const std::size_t shown = std::min(list.subjects.size(), kAvatarListLoadLimit);
    for (std::size_t i = 0; i < shown; ++i) {
        (void)load_cached_avatar(reader.cache, list.subjects[i], reader.events);
    }
    return std::nullopt;
}

std::optional<AvatarJob> handle(AvatarReader&, const WorkerRequest::RefreshAvatar& refresh) {
    return AvatarJob{refresh.subject, std::nullopt, std::nullopt};
}

// A set third field makes `fetch` download directly; version 17 becomes the text "17".
std::optional<AvatarJob> handle(AvatarReader&, const WorkerRequest::RefreshAvatarNamed& named) {
    return AvatarJob{named.subject, std::nullopt, std::to_string(named.version)};
}

// The job's result event; nothing is cached here.
EventPtr fetch(ApiClient& client, const AvatarJob& job) {
    const ConversationKey& key = job.subject;
    if (job.download_version) {
        auto image = download_avatar(client, key, *job.download_version);
        if (!image) {
            return missing(key);
        }
        // The null cache leaves the write to the download loop, which stores only after confirming
        // that the credentials are still current.
        return store_fetched_avatar(nullptr, key,
                                    FetchedAvatar{*job.download_version, std::move(*image)});
    }
    AvatarFetchOutcome outcome;
    if (key.kind == kPersonConversation) {
        outcome = fetch_user_avatar(client, key, job.known_version);
    } else if (key.kind == kGroupConversation) {
        outcome = fetch_group_avatar(client, key, job.known_version);
    } else {
        // A kind that is neither person nor group has no fetch call and is answered without asking
        // the service.
        return missing(key);
    }
    if (std::holds_alternative<avatar_fetch::Unchanged>(outcome)) {
        return store_fetched_avatar(nullptr, key, std::nullopt);
    }
    if (auto* fetched = std::get_if<avatar_fetch::Fetched>(&outcome)) {
        return store_fetched_avatar(
            nullptr, key, FetchedAvatar{std::move(fetched->version), std::move(fetched->bytes)});
    }
    return missing(key);  // the service's text is not shown
}

}  // namespace

void run_avatar_cache_worker(AvatarCacheStart start) {
    auto cache = open_cache(start.scope);
    while (auto request = start.requests.receive()) {
        if (queue_ended(start.requests)) {
            return;
        }
        if (start.session_stop->load()) {
            continue;
        }
        AvatarReader reader{cache ? &*cache : nullptr, start.events};
        auto job = serve_request<RequestRoute::Avatars, std::optional<AvatarJob>>(reader, *request);
        if (!job) {
            continue;
        }
        // Copied before the job is moved into the queue, because a refusal still has to name the
        // subject.
        const ConversationKey key = job->subject;
        // Does not wait for room, so slow downloads cannot hold up the cache reads of later
        // requests.
        if (!start.jobs.try_send(std::move(*job))) {
            post_event(start.events, missing(key));
        }
    }
}

void run_avatar_download_worker(AvatarDownloadStart start) {
    auto cache = open_cache(start.scope);
    // Lives across jobs, so a client can be reused while the credentials stay the same.
    ApiClientThreadSlot slot;
    while (auto job = start.jobs.receive()) {
        // Repeated while the sign-in slot changes under the fetch.
        while (!start.session_stop->load()) {
            if (queue_ended(start.requests)) {
                return;
            }
            // Kept until the check after the fetch, which compares it with what the slot holds by
            // then.
            auto used = start.sign_in->with([](const auto& record) { return record; });
            ApiClient* client = nullptr;
            EventPtr result;
            if (auto built = clone_shared_api_client(slot, used)) {
                client = &built->get();
                result = fetch(*client, *job);
            } else {
                // Still goes through the slot check below, so a sign-in made in the meantime gives
                // the job another run.
                result = missing(job->subject);
            }
            if (queue_ended(start.requests)) {
                return;
            }
            const bool answered = start.sign_in->with([&](const auto& record) {
                // Tested before the unauthorised flag: a 401 earned with replaced credentials must
                // not stop the new session. Returning false repeats the fetch for the same job.
                if (record != used) {
                    return false;
                }
                if (client && client->unauthorized()) {
                    slot.client.reset();  // the next client starts without the flag
                    start.session_stop->store(true);
                    post_request(start.main_requests, std::make_unique<WorkerRequest::Connect>());
                    return true;
                }
                // `updated` points into `result`, so the cache write has to come before the event
                // is moved away. An unchanged or missing avatar has no picture and writes nothing.
                const auto* updated = as<WorkerEvent::AvatarUpdated>(*result);
                if (cache && updated && updated->avatar) {
                    (void)cache::store_avatar(*cache, updated->subject, updated->avatar->version,
                                              updated->avatar->png);
                }
                post_event(start.events, std::move(result));
                return true;
            });
            if (answered) {
                break;
            }
        }
    }
}

}  // namespace mirvok::core
