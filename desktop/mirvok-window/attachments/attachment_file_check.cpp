#include "mirvok-window/attachments/attachment_file_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "mirvok-core/digest.hpp"
#include "mirvok-core/media/video_frame.hpp"
#include "mirvok/file_descriptor.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::window {
namespace {

int open_for_reading(const char* path, int flags) {
    return ::open(path, flags);
}

std::error_code last_error() {
    return {errno, std::system_category()};
}

bool is_thumbnail_picture(std::string_view extension) {
    static constexpr std::array<std::string_view, 6> kPictures = {"png", "jpg",  "jpeg",
                                                                  "gif", "webp", "bmp"};
    return std::find(kPictures.begin(), kPictures.end(), extension) != kPictures.end();
}

// The extension `check_file_extension` accepted, its ASCII letters lower-cased.
std::string lowered_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    std::string extension = name.substr(name.rfind('.') + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

// Up to `limit` bytes from the descriptor; the error of a failed read.
expected<std::string, std::error_code> read_at_most(int fd, std::size_t limit) {
    std::string bytes;
    std::array<char, 65536> chunk{};
    while (bytes.size() < limit) {
        const std::size_t want = std::min(chunk.size(), limit - bytes.size());
        const ssize_t got = ::read(fd, chunk.data(), want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(last_error());
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace

const AttachmentFileCalls& system_attachment_file_calls() {
    static constexpr AttachmentFileCalls kCalls{::stat, open_for_reading};
    return kCalls;
}

std::string format_error_message(const std::error_code& error) {
    return std::string(kAttachmentReadFailurePrefix) + error.message();
}

EncodedImageRef make_attachment_thumbnail(std::span<const std::uint8_t> bytes,
                                          std::string_view extension) {
    if (extension == "mp4") {
        auto frame = core::media::extract_video_first_frame(bytes);
        if (!frame) {
            return nullptr;
        }
        return decode_image_limited(frame->image, kStillPixelBudget, false);
    }
    return decode_image_for_display(bytes, kAttachmentThumbnailSide, true);
}

expected<PendingAttachment, std::string> check_attachment_file(std::filesystem::path path,
                                                               const AttachmentFileCalls& calls) {
    struct stat metadata {};
    if (calls.stat(path.c_str(), &metadata) != 0) {
        const std::error_code error = last_error();
        if (error == std::errc::no_such_file_or_directory) {
            return unexpected(std::string(kAttachmentNotFoundText));
        }
        if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
            return unexpected(std::string(kAttachmentNoPermissionText));
        }
        return unexpected(format_error_message(error));
    }
    if (!S_ISREG(metadata.st_mode)) {
        return unexpected(std::string(kAttachmentNotSingleFileText));
    }
    if (metadata.st_size <= 0 ||
        static_cast<std::uint64_t>(metadata.st_size) > kMaxAttachmentBytes) {
        return unexpected(std::string(kAttachmentSizeText));
    }
    if (auto accepted = check_file_extension(path); !accepted) {
        return unexpected(std::string(accepted.error()));
    }
    const std::string extension = lowered_extension(path);

    // Without O_NONBLOCK a FIFO swapped in after the metadata check would hold the open (and
    // the background thread) until a writer came; the descriptor's own type decides instead.
    const FileDescriptor file(calls.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        return unexpected(format_error_message(last_error()));
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
        return unexpected(format_error_message(last_error()));
    }
    if (!S_ISREG(opened.st_mode)) {
        return unexpected(std::string(kAttachmentNotSingleFileText));
    }
    auto bytes = read_at_most(file.get(), kMaxAttachmentBytes + 1);
    if (!bytes) {
        return unexpected(format_error_message(bytes.error()));
    }
    if (bytes->empty() || bytes->size() > kMaxAttachmentBytes) {
        return unexpected(std::string(kAttachmentSizeText));
    }

    PendingAttachment attachment{attachment_sources::File{std::move(path)}, core::sha256(*bytes),
                                 attachment_states::Ready{}, nullptr};
    if (is_thumbnail_picture(extension) || extension == "mp4") {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
        attachment.preview = make_attachment_thumbnail({data, bytes->size()}, extension);
    }
    return attachment;
}

}  // namespace mirvok::window
