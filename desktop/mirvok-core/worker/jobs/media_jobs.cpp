// g++ 12 misreads the release of a refused send of a nested `expected` (the download reply) as
// the release of memory never allocated; the channel's own tests run it under the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "mirvok-core/worker/jobs/media_jobs.hpp"

#include <functional>
#include <optional>
#include <utility>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/image_signature.hpp"
#include "mirvok-core/cache/original_images.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {
namespace {

using FetchResult = expected<Bytes, std::string>;

// The key a policy looks up, if any.
std::optional<std::string> lookup_key(const MediaJob::CachePolicy& policy, const std::string& key) {
    if (std::holds_alternative<MediaJob::SameKey>(policy)) {
        return key;
    }
    if (const auto* other = std::get_if<MediaJob::LookupKey>(&policy)) {
        return other->key;
    }
    return std::nullopt;
}

// Nothing when the fetch stopped before it had an answer.
std::optional<FetchResult> fetch_through_cache(LoginSlot& login, const std::string& key,
                                               const MediaJob::CachePolicy& policy,
                                               EventSender& events,
                                               const std::function<bool()>& stopped) {
    const auto lookup = lookup_key(policy, key);
    const bool stores = std::holds_alternative<MediaJob::SameKey>(policy);
    while (!stopped()) {
        const LoginSessionRef session = login.with([](const LoginSessionRef& s) { return s; });
        if (!session) {
            return FetchResult(unexpected(std::string(kSignInFirstText)));
        }
        std::optional<cache::CacheDb> cache;
        if (lookup && session->scope) {
            // A cache that does not open only means fetching without it.
            if (auto opened =
                    cache::open_database(session->scope->server, session->scope->account)) {
                cache.emplace(std::move(*opened));
            }
        }
        if (cache) {
            auto hit = cache::load_original_image(*cache, *lookup);
            if (hit && *hit && cache::has_image_signature(**hit)) {
                return FetchResult(std::move(**hit));
            }
        }
        auto downloaded = download_preview_file(session->endpoint, key);
        if (!login.with([&](const LoginSessionRef& s) { return s == session; })) {
            continue;  // the answer belongs to a sign-in that is gone
        }
        if (stores && downloaded && cache && cache::has_image_signature(*downloaded)) {
            if (auto stored = cache::store_original_image(*cache, key, *downloaded); !stored) {
                post_operation_failed(events, OperationScope::Cache, std::move(stored.error()));
            }
        }
        return FetchResult(std::move(downloaded));
    }
    return std::nullopt;
}

}  // namespace

void fetch_and_cache_media(LoginSlot& login, const std::string& key,
                           const MediaJob::CachePolicy& policy, EventSender& events,
                           const MediaJobReceiver& jobs) {
    auto result = fetch_through_cache(login, key, policy, events,
                                      [&] { return jobs.is_closed() || events.is_closed(); });
    if (!result) {
        return;
    }
    if (*result) {
        post_event(events, std::make_unique<WorkerEvent::MediaReady>(key, std::move(**result)));
    } else {
        post_event(events,
                   std::make_unique<WorkerEvent::MediaFailed>(key, std::move(result->error())));
    }
}

void fetch_and_cache_voice_clip(LoginSlot& login, EventSender& events, const VoiceReceiver& clips,
                                const VoiceKey& key) {
    std::string text;
    {
        // Held only for the copy, so that the window can still let go of the key.
        const auto held = key.lock();
        if (!held) {
            return;
        }
        text = *held;
    }
    auto result = fetch_through_cache(login, text, MediaJob::NoCache{}, events, [&] {
        return clips.is_closed() || events.is_closed() || key.expired();
    });
    if (!result) {
        return;
    }
    // The window holds the key while it still wants the clip.
    if (auto still_held = key.lock()) {
        post_event(events, std::make_unique<WorkerEvent::VoiceReady>(std::move(still_held),
                                                                     std::move(*result)));
    }
}

bool reply_download(DownloadReply& reply, expected<Bytes, std::string> result) {
    return reply.try_send(std::move(result)).has_value();
}

}  // namespace mirvok::core
