// The check of a picked or dropped file before it waits in the composer, with the texts the user
// sees. `check_attachment_file` reads the path's metadata (following links), wants one regular
// file of 1 to 26,214,400 bytes with an extension the chat service accepts, opens it without
// blocking (a FIFO put there after the metadata check is refused, not waited on), reads at most
// 26,214,401 bytes from that descriptor, digests them and makes the thumbnail by the lower-cased
// extension; only the digest and the thumbnail remain. It blocks on the disk: background
// executor only, no shared state.
//
// `make_attachment_thumbnail`: "mp4" gives the video's first frame, every other extension the
// picture fitted into 640 pixels with a small GIF or WebP animation kept; none when that fails.
// `format_error_message`: "无法读取所选文件：" and the system's message of the error.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "mirvok-window/attachments/pending_attachment.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kAttachmentNotFoundText = "找不到所选文件，请重新选择";
inline constexpr std::string_view kAttachmentNoPermissionText =
    "没有权限读取所选文件，请选择可访问的文件";
inline constexpr std::string_view kAttachmentReadFailurePrefix = "无法读取所选文件：";
inline constexpr std::string_view kAttachmentNotSingleFileText =
    "请选择单个文件，文件夹无法作为附件发送";
inline constexpr std::string_view kAttachmentSizeText = "请选择 25 MiB 以内的非空附件";

inline constexpr std::uint32_t kAttachmentThumbnailSide = 640;

// The system calls of the check; a test replaces them to deny access or to swap the file
// between the metadata check and the open.
struct AttachmentFileCalls {
    int (*stat)(const char* path, struct stat* out);
    int (*open)(const char* path, int flags);
};
const AttachmentFileCalls& system_attachment_file_calls();

std::string format_error_message(const std::error_code& error);

EncodedImageRef make_attachment_thumbnail(std::span<const std::uint8_t> bytes,
                                          std::string_view extension);

expected<PendingAttachment, std::string> check_attachment_file(
    std::filesystem::path path, const AttachmentFileCalls& calls = system_attachment_file_calls());

}  // namespace mirvok::window
