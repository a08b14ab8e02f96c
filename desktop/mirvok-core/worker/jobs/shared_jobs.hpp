// Routines many worker jobs share: fetched avatars into cache rows and events, cached avatars,
// a worker thread's own REST client for the signed-in account, the reaction to an expired
// sign-in, preview downloads and the one form of a cache failure.
//
// - store_fetched_avatar: nothing fetched gives `AvatarUpdated` without a picture; a picture that
//   does not re-encode as PNG gives `AvatarMissing`; otherwise the PNG is cached (a failed write
//   is forgotten) and goes out in `AvatarUpdated`. Avatar routines never report a failure.
// - load_cached_avatar: posts `AvatarLoaded` for a cached avatar and gives its version when the
//   event was taken; a missing or unreadable row gives nothing, silently.
// - clone_shared_api_client: the slot belongs to one thread. It builds a client only when it is
//   empty or was built from another record (compared by identity, never by content); a failed
//   build leaves the slot as it was.
// - clear_expired_credentials: deletes the saved sign-in record when there is a path (a failure
//   posts `OperationFailed` "session") and always posts `SessionExpired` (8).
// - download_preview_file: a fresh client without credentials, so no token goes out; only paths
//   under "file/preview/", at most 25 MiB within 15 seconds.
// - report_cache_error: `OperationFailed` "cache" "无法写入本地缓存：<error>", nothing on success.
// Posts never wait; a closed event queue drops the event.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kCacheWriteFailedPrefix = "无法写入本地缓存：";
// What a job that needs the local cache says when the account has none open.
inline constexpr std::string_view kLocalCacheUnavailableText = "本地缓存不可用";
inline constexpr std::string_view kClearCredentialsFailedPrefix = "无法清除已失效的本机登录凭据：";
inline constexpr std::uint64_t kPreviewDownloadLimit = 26214400;
inline constexpr std::chrono::seconds kPreviewDownloadTime{15};

// A worker thread's client and the shared record it was built from.
// A fetched avatar: its version and image bytes, or none when the service has no picture.
struct FetchedAvatar {
    std::string version;
    std::vector<std::uint8_t> image;
};

EventPtr store_fetched_avatar(cache::CacheDb* cache, const ConversationKey& key,
                              std::optional<FetchedAvatar> fetched);
std::optional<std::string> load_cached_avatar(cache::CacheDb* cache, const ConversationKey& key,
                                              EventSender& events);

struct ApiClientThreadSlot {
    std::shared_ptr<const SavedCredentials> record;
    std::optional<ApiClient> client;
};

expected<std::reference_wrapper<ApiClient>, std::string> clone_shared_api_client(
    ApiClientThreadSlot& slot, const std::shared_ptr<const SavedCredentials>& shared_record);

void clear_expired_credentials(const std::optional<std::filesystem::path>& session_file,
                               EventSender& events);

expected<std::vector<std::uint8_t>, std::string> download_preview_file(std::string_view endpoint,
                                                                       std::string_view path);

void report_cache_error(const expected<void, cache::Error>& result, EventSender& events);

// Posts `OperationFailed` {scope, text}; false when the event queue refused it.
bool post_operation_failed(EventSender& events, OperationScope scope, std::string text);

}  // namespace mirvok::core
