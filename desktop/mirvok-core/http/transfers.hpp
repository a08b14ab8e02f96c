// Downloads from the API server's file area, which may redirect to object storage, and multipart
// uploads to the API.
//
// `download_bytes` follows at most 5 redirects (301, 302, 303, 307, 308) under one time limit
// for the whole chain. Only the first request carries the token and only requests on the API's
// origin use the pinned client of a pinned line. A target must be https, unless a plain-http API
// redirects to its own origin, and never carries user information or a fragment. Attachment paths
// must stay inside the server's preview area once their dot segments are resolved. Nothing keeps
// state between calls; nothing is retried.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/url.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kDownloadRedirectLimitText = "附件跳转次数超限";
inline constexpr std::string_view kDownloadRedirectInvalidText = "附件跳转地址无效";
inline constexpr std::string_view kDownloadEmptyText = "下载内容为空";
inline constexpr std::string_view kAttachmentNeedsHttpsText = "请通过 HTTPS 登录后下载文件";
inline constexpr std::string_view kAttachmentPathInvalidText = "附件地址无效";
inline constexpr std::string_view kAvatarChannelInvalidText = "无效的头像频道";
inline constexpr std::string_view kUploadTooLargeText = "附件太大";
inline constexpr std::string_view kUploadFailedText = "上传失败";
inline constexpr std::string_view kUploadFailedPrefix = "上传失败：";

inline constexpr std::uint64_t kAttachmentDownloadLimit = 26214400;
inline constexpr std::chrono::seconds kAttachmentDownloadTime{30};
inline constexpr std::uint64_t kAvatarDownloadLimit = 5242880;
inline constexpr std::chrono::seconds kAvatarDownloadTime{15};
inline constexpr std::size_t kMaxRedirects = 5;
inline constexpr std::size_t kMaxUploadBytes = 2147483647;
inline constexpr std::uint16_t kUploadTimeoutMs = 60000;
// Attachment paths are resolved on this origin, which never resolves, only for their path.
inline constexpr std::string_view kAttachmentPlaceholderOrigin = "https://attachment.invalid";

// A reference (absolute URL, "//host/p", "/p", "p", "../p", "?q", "#f" or "") resolved against
// an absolute base as the URL Standard's parser does with a base URL; none when it fails.
std::optional<Url> resolve_url_reference(const Url& base, std::string_view reference);

// `path` is absolute on the API origin ("/..." with an optional query).
expected<std::vector<std::uint8_t>, std::string> download_bytes(
    const ApiClient& client, std::string_view path, std::optional<std::string_view> token,
    std::uint64_t size_limit, std::chrono::seconds time_limit);

// `path` as a message stores it ("file/preview/..."); only over https and with a token.
expected<std::vector<std::uint8_t>, std::string> download_attachment(const ApiClient& client,
                                                                     std::string_view path,
                                                                     std::string_view token);

// The absolute path of an attachment, dot segments resolved, inside base_path/file/preview/.
expected<std::string, std::string> normalize_attachment_path(const ApiClient& client,
                                                             std::string_view path);

// A person's or a group's avatar of the given version, without token.
expected<std::vector<std::uint8_t>, std::string> download_avatar(const ApiClient& client,
                                                                 const ConversationKey& key,
                                                                 std::string_view version);

// POSTs the complete body; the reply must be JSON whatever its status. A refusal gives the
// server's "msg" when it reads as a message for the user, else "上传失败".
expected<JsonValue, std::string> upload_multipart(ApiClient& client, std::string_view path,
                                                  std::string_view content_type,
                                                  std::vector<std::uint8_t> body);

// The MIME type of a picture extension (without dot, case-sensitive).
std::optional<std::string_view> image_mime_for_extension(std::string_view extension);

}  // namespace mirvok::core
