// `PendingAttachment`: one attachment waiting in a conversation's slot, from its pick to the end
// of its upload. A file keeps its path exactly as it was picked and the SHA-256 digest of the
// bytes read then (the worker reads the file again and refuses it when the digest changed); a
// clipboard image or a screenshot exists only as its preview, whose bytes are what is uploaded.
// Plain values, owned by the window's map; UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "mirvok-core/records/messages.hpp"
#include "mirvok-window/image_decoding.hpp"

namespace mirvok::window {

inline constexpr std::uint64_t kMaxAttachmentBytes = 26'214'400;

namespace attachment_sources {
struct File {
    std::filesystem::path path;
};
struct ClipboardImage {
    std::string_view extension;  // "png", "jpg", "webp", "gif" or "bmp"
};
struct Screenshot {};
}  // namespace attachment_sources

using AttachmentSource = std::variant<attachment_sources::File, attachment_sources::ClipboardImage,
                                      attachment_sources::Screenshot>;

namespace attachment_states {
struct Ready {};
struct Uploading {
    std::uint64_t request_id = 0;
};
struct Failed {
    std::string text;
};
}  // namespace attachment_states

using PendingAttachmentState =
    std::variant<attachment_states::Ready, attachment_states::Uploading, attachment_states::Failed>;

using core::ContentDigest;

struct PendingAttachment {
    AttachmentSource source;
    ContentDigest content_sha256{};
    PendingAttachmentState state;
    EncodedImageRef preview;
};

}  // namespace mirvok::window
