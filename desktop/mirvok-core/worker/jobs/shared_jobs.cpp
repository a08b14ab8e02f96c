/*
 * Turns fetched avatars, cache results and sign-in state into worker events, and hands jobs an API
 * client or downloaded bytes. `store_fetched_avatar` returns its event to the caller, while the
 * other event routines post theirs at once. Failure texts go through `post_operation_failed`,
 * which the credential and cache reports share. No state is kept here between calls; a client
 * lives on only in the slot its caller passes.
 */
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

#include <utility>

#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/media/avatar.hpp"

namespace mirvok::core {

EventPtr store_fetched_avatar(cache::CacheDb* cache, const ConversationKey& key,
                              std::optional<FetchedAvatar> fetched) {
    if (!fetched) {
        return std::make_unique<WorkerEvent::AvatarUpdated>(key, std::nullopt);
    }
    auto png = encode_avatar_png(fetched->image);
    if (!png) {
        return std::make_unique<WorkerEvent::AvatarMissing>(key, std::nullopt);
    }
    // The write has to come before the event, which takes the version and the PNG by move. Without
    // a cache the event is the same.
    if (cache) {
        // The picture still shows; the next start downloads it again.
        (void)cache::store_avatar(*cache, key, fetched->version, *png);
    }
    return std::make_unique<WorkerEvent::AvatarUpdated>(
        key, AvatarImage{std::move(fetched->version), std::move(*png)});
}

std::optional<std::string> load_cached_avatar(cache::CacheDb* cache, const ConversationKey& key,
                                              EventSender& events) {
    if (cache == nullptr) {
        return std::nullopt;
    }
    auto cached = cache::load_avatar(*cache, key);
    if (!cached || !*cached) {
        return std::nullopt;
    }
    std::string version = (*cached)->version;
    // The version goes back only once the event is queued, so a returned version means the picture
    // is on its way to the window.
    if (!post_event(events, std::make_unique<WorkerEvent::AvatarLoaded>(
                                key, (*cached)->version, std::move((*cached)->png)))) {
        return std::nullopt;
    }
    return version;
}

expected<std::reference_wrapper<ApiClient>, std::string> clone_shared_api_client(
    ApiClientThreadSlot& slot, const std::shared_ptr<const SavedCredentials>& shared_record) {
    // A null record differs from that of a filled slot, since both members are set together below;
    // it ends in the sign-in text while the old client stays in the slot.
    if (!slot.client || slot.record != shared_record) {
        if (!shared_record) {
            return unexpected(std::string(kSignInFirstText));
        }
        // The client copies the fields: it never depends on the shared record's lifetime.
        auto built = ApiClient::from_credentials(*shared_record);
        if (!built) {
            return unexpected(std::move(built.error()));
        }
        // The record is assigned last: should `emplace` throw, the slot is left without a client
        // and the next call builds again.
        slot.client.reset();
        slot.client.emplace(std::move(*built));
        slot.record = shared_record;
    }
    // The reference points into the slot and holds only until a call with another record replaces
    // the client.
    return std::ref(*slot.client);
}

void clear_expired_credentials(const std::optional<std::filesystem::path>& session_file,
                               EventSender& events) {
    // A failed deletion is posted ahead of `SessionExpired` and does not hold it back.
    if (session_file) {
        if (auto deleted = delete_saved_credentials(*session_file); !deleted) {
            post_operation_failed(
                events, OperationScope::Session,
                std::string(kClearCredentialsFailedPrefix) + deleted.error().message);
        }
    }
    post_event(events, std::make_unique<WorkerEvent::SessionExpired>());
}

expected<std::vector<std::uint8_t>, std::string> download_preview_file(std::string_view endpoint,
                                                                       std::string_view path) {
    ApiClient client;
    if (auto based = client.set_base_url(endpoint); !based) {
        return unexpected(std::move(based.error()));
    }
    auto normalized = normalize_attachment_path(client, path);
    if (!normalized) {
        return unexpected(std::move(normalized.error()));
    }
    return download_bytes(client, *normalized, std::nullopt, kPreviewDownloadLimit,
                          kPreviewDownloadTime);
}

void report_cache_error(const expected<void, cache::Error>& result, EventSender& events) {
    if (!result) {
        post_operation_failed(events, OperationScope::Cache,
                              std::string(kCacheWriteFailedPrefix) + result.error().text());
    }
}

bool post_operation_failed(EventSender& events, OperationScope scope, std::string text) {
    return post_event(events,
                      std::make_unique<WorkerEvent::OperationFailed>(std::move(text), scope));
}

}  // namespace mirvok::core
