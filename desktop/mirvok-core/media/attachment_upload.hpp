// A file or a clipboard image becomes the payload of a chat message: the content is checked,
// the service is asked where to put it ("file/presign"), it is stored with a direct PUT to object
// storage or through the service's multipart upload, and the payload (image, animated image,
// video or file) is built with its dimensions, duration and inline thumbnail.
//
// Every failure is one text for the user; nothing is retried. The content is held once in memory
// (at most 25 MiB) and released before the call returns. Files are opened without following a
// link and without blocking, so a link, FIFO or device is refused, never waited on.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// An uploaded attachment: the message's one-line preview and its payload as compact JSON.
struct UploadedAttachment {
    std::string preview_text;
    std::string payload_json;
    bool operator==(const UploadedAttachment&) const = default;
};

inline constexpr std::size_t kAttachmentSizeLimit = 26'214'400;
inline constexpr std::uint16_t kPresignTimeoutMs = 5000;
inline constexpr std::chrono::seconds kStoragePutTime{120};
inline constexpr std::uint64_t kStorageReplyLimit = 64u << 20;

inline constexpr std::string_view kAttachmentOpenPrefix = "无法打开附件：";
inline constexpr std::string_view kChooseRegularFileText = "请选择普通文件";
inline constexpr std::string_view kInvalidFileNameText = "无效文件名";
inline constexpr std::string_view kFileChangedText = "所选文件内容已变化，请重新选择";
inline constexpr std::string_view kClipboardFormatText = "剪贴板图片格式不受支持";
inline constexpr std::string_view kAttachmentSizeText = "请选择 25 MiB 以内的非空附件";
inline constexpr std::string_view kImageSizeUnknownText = "无法识别图片尺寸";
inline constexpr std::string_view kPresignInvalidText = "附件上传签发响应无效";
inline constexpr std::string_view kStorageUrlText = "存储上传地址无效";
inline constexpr std::string_view kStorageMethodText = "存储上传方法无效";
inline constexpr std::string_view kStorageHeaderValueText = "存储上传请求头无效";
inline constexpr std::string_view kStorageHeaderText = "存储上传请求头不受支持";
inline constexpr std::string_view kStorageConnectText = "连接对象存储失败，请重试";
inline constexpr std::string_view kUploadPathMissingText = "上传响应缺少附件路径";
inline constexpr std::string_view kClipboardDisplayName = "截图";

// A file chosen on disk; `expected_digest` is the SHA-256 it had when the user picked it.
expected<UploadedAttachment, std::string> send_file_attachment(
    ApiClient& client, const ConversationKey& key, const std::filesystem::path& path,
    const std::optional<std::array<std::uint8_t, 32>>& expected_digest);

// Image bytes from the clipboard or a screenshot; `extension` must name a picture type.
expected<UploadedAttachment, std::string> send_clipboard_image(ApiClient& client,
                                                               const ConversationKey& key,
                                                               std::string_view extension,
                                                               std::vector<std::uint8_t> bytes);

// `extension` without the dot, already in lower case.
expected<UploadedAttachment, std::string> upload_attachment(ApiClient& client,
                                                            const ConversationKey& key,
                                                            std::string_view display_name,
                                                            std::string_view extension,
                                                            std::vector<std::uint8_t> content);

// The multipart fallback's tag: nanoseconds since 1970, the process id and the next value of the
// attachment upload counter, each in lower-case hexadecimal, joined.
expected<std::string, std::string> attachment_upload_tag();

}  // namespace mirvok::core
