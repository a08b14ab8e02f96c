// User and group avatars: fetched only when the service reports a version other than the cached
// one, uploaded from a picture file or from the crop window's PNG, and normalised to a small
// square PNG before the program keeps one.
//
// Pictures are capped at 5 MiB before any decoding; every decode is bounded to 5000 × 5000 pixels
// and 96 MiB, checked against the size in the header before a pixel buffer exists. Uid and group
// ids go into the path as one encoded segment ("", "." and ".." refused).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// The result of an avatar fetch: an error text, the cached version still current, or a new
// version with the image as downloaded.
namespace avatar_fetch {
struct Unchanged {
    bool operator==(const Unchanged&) const = default;
};
struct Fetched {
    std::string version;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Fetched&) const = default;
};
}  // namespace avatar_fetch
using AvatarFetchOutcome =
    std::variant<std::string, avatar_fetch::Unchanged, avatar_fetch::Fetched>;

inline constexpr std::string_view kInvalidUserText = "用户无效";
inline constexpr std::string_view kGroupDissolvedText = "群已解散";
inline constexpr std::string_view kChooseRegularPictureText = "请选择普通图片文件";
inline constexpr std::string_view kPictureTooLargeText = "头像原图最大 5 MB";
inline constexpr std::string_view kPngOrJpegText = "请选择 PNG 或 JPEG 图片";
inline constexpr std::string_view kCroppedAvatarText = "无法读取裁切后的头像";
// The decoder's texts for the limits checked before decoding.
inline constexpr std::string_view kImageSizeLimitText = "Image size exceeds limit";
inline constexpr std::string_view kImageMemoryLimitText = "Memory limit exceeded";

inline constexpr std::size_t kPictureSizeLimit = 5'242'880;
inline constexpr std::uint32_t kAvatarDecodeSide = 5000;
inline constexpr std::uint64_t kAvatarDecodeAllocation = 96ull << 20;
inline constexpr std::uint32_t kUploadedAvatarSide = 512;
inline constexpr std::uint32_t kCachedAvatarSide = 192;
inline constexpr std::uint16_t kAvatarReadTimeoutMs = 5000;

// `cached_version`: the version kept beside the cached image, if any.
AvatarFetchOutcome fetch_user_avatar(ApiClient& client, const ConversationKey& key,
                                     const std::optional<std::string>& cached_version);
AvatarFetchOutcome fetch_group_avatar(ApiClient& client, const ConversationKey& key,
                                      const std::optional<std::string>& cached_version);

// The multipart upload of a finished PNG to `api_path` (relative to the base path).
expected<void, std::string> upload_avatar_png(ApiClient& client, std::string_view api_path,
                                              std::span<const std::uint8_t> png);
// A picture file: PNG or JPEG, cut to its centred square, at most 512 × 512.
expected<void, std::string> upload_avatar_image(ApiClient& client, std::string_view api_path,
                                                const std::filesystem::path& picture);
expected<void, std::string> upload_own_avatar(ApiClient& client,
                                              const std::filesystem::path& picture);
expected<void, std::string> upload_group_avatar(ApiClient& client, const ConversationKey& group,
                                                const std::filesystem::path& picture);
// The crop window's PNG for oneself or a group, then the avatar fetched again.
AvatarFetchOutcome upload_cropped_avatar(ApiClient& client, const ConversationKey& target,
                                         std::vector<std::uint8_t> png);

// Any picture as a centred square PNG of at most 192 × 192.
expected<std::vector<std::uint8_t>, std::string> encode_avatar_png(
    std::span<const std::uint8_t> bytes);

// "QVAvatar", nanoseconds since 1970 and the next avatar upload counter, in lower-case hex.
expected<std::string, std::string> avatar_upload_boundary();

}  // namespace mirvok::core
