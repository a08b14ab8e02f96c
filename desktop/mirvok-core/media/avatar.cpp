/*
 * Fetches and uploads the avatars of users and groups through the service's "users/" and "groups/"
 * paths. A fetch first reads the JSON record, compares its version with the cached one, and
 * downloads the picture only when they don't match. A picture from disk is read under a size
 * limit, decoded under side and memory limits, cut to a centred square, re-encoded as PNG and
 * posted as a multipart body; an already cropped PNG skips the decoding and is posted as given,
 * then fetched back. The first failing step ends a call with its text. The upload counter is the
 * only state calls share here.
 */
#include "mirvok-core/media/avatar.hpp"

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "mirvok-core/http/group_path_segment.hpp"
#include "mirvok-core/http/request_utils.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/media/file_read.hpp"
#include "mirvok-core/media/image_encode.hpp"
#include "mirvok-core/media/image_header.hpp"
#include "mirvok-core/media/image_limits.hpp"
#include "mirvok-core/media/upload_tag.hpp"

namespace mirvok::core {
namespace {

constexpr std::uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Atomic and process-wide, so uploads on different threads draw different values even within the
// same nanosecond.
std::atomic<std::uint64_t> avatar_upload_counter{0};

// The decoded picture, its size checked against the avatar limits before any pixel exists.
expected<QImage, std::string> decode_bounded(QImageReader& reader) {
    // Asked before read(), which would allocate the pixels. A picture whose size the reader cannot
    // tell is refused here, so nothing is decoded unmeasured.
    const QSize size = reader.size();
    if (!size.isValid()) {
        return unexpected(reader.errorString().toStdString());
    }
    // A valid QSize has no negative side, so these casts cannot wrap.
    const auto width = static_cast<std::uint32_t>(size.width());
    const auto height = static_cast<std::uint32_t>(size.height());
    if (width > kAvatarDecodeSide || height > kAvatarDecodeSide) {
        return unexpected(std::string(kImageSizeLimitText));
    }
    // Two sides that each pass the limit above can still multiply to more memory than the budget
    // allows.
    if (!media::fits_allocation(width, height, kAvatarDecodeAllocation)) {
        return unexpected(std::string(kImageMemoryLimitText));
    }
    // A good header proves little about the rest: truncated or damaged data shows up only here, as
    // a null image.
    QImage image = reader.read();
    if (image.isNull()) {
        return unexpected(reader.errorString().toStdString());
    }
    return image;
}

// The centred square, scaled down to `side` when larger.
QImage centred_square(const QImage& image, std::uint32_t side_limit) {
    // The shorter side becomes the square's edge and the longer one is trimmed at both ends. For
    // 300x201 the edge is 201 and the left offset (300 - 201) / 2 = 49, which leaves the odd extra
    // column, 50, on the right.
    const int side = std::min(image.width(), image.height());
    QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    // Smaller pictures keep their size and are never enlarged. Both sides are equal by now, so
    // ignoring the aspect ratio distorts nothing.
    if (static_cast<std::uint32_t>(side) > side_limit) {
        const int target = static_cast<int>(side_limit);
        square = square.scaled(target, target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return square;
}

expected<std::vector<std::uint8_t>, std::string> png_bytes(const QImage& image) {
    const expected<QByteArray, std::string> bytes = media::encode_image(image, "png");
    if (!bytes) {
        return unexpected(bytes.error());
    }
    // QByteArray holds char, which may be signed; the conversion to uint8_t works modulo 256, so a
    // stored -119 becomes 137 again.
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// True only for the integer 2. A reply that isn't an object, a missing status, 2.0 and the text
// "2" all count as false.
bool is_status_two(const JsonValue& reply) {
    if (!reply.is_object()) {
        return false;
    }
    const auto found = reply.find("status");
    if (found == reply.end()) {
        return false;
    }
    // is_number_integer() also holds for unsigned values, so the second branch excludes them and
    // handles only signed storage.
    return (found->is_number_unsigned() && found->get<std::uint64_t>() == 2) ||
           (found->is_number_integer() && !found->is_number_unsigned() &&
            found->get<std::int64_t>() == 2);
}

// A missing or non-text version yields an empty string, which fetch_avatar treats as unknown.
std::string avatar_version(const JsonValue& reply) {
    if (reply.is_object()) {
        const auto found = reply.find("avatar_version");
        if (found != reply.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return {};
}

// GETs `path`; `dissolved_check` refuses a group the service reports dissolved.
AvatarFetchOutcome fetch_avatar(ApiClient& client, const ConversationKey& key,
                                const std::string& path, bool dissolved_check,
                                const std::optional<std::string>& cached_version) {
    auto response = client.request_json(path, std::nullopt, kJsonPost, kAvatarReadTimeoutMs);
    if (!response) {
        return std::move(response.error().message);
    }
    auto reply = parse_json_response(std::move(*response));
    if (!reply) {
        return std::move(reply.error());
    }
    // Comes before the version comparison, so a dissolved group is refused even when the cached
    // avatar is current.
    if (dissolved_check && is_status_two(*reply)) {
        return std::string(kGroupDissolvedText);
    }
    std::string version = avatar_version(*reply);
    // With "7" cached, a reply of "7" ends here without a download, while "8" or a reply without a
    // version goes on to download. No cached version always downloads.
    if (cached_version && !version.empty() && *cached_version == version) {
        return avatar_fetch::Unchanged{};
    }
    auto bytes = download_avatar(client, key, version);
    if (!bytes) {
        return std::move(bytes.error());
    }
    return avatar_fetch::Fetched{std::move(version), std::move(*bytes)};
}

expected<std::string, std::string> user_avatar_path(std::string_view uid) {
    auto segment = id_path_segment(uid, kInvalidUserText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return "users/" + *segment + "/avatar";
}

}  // namespace

// The time comes first, then the counter's value before the increment, so the first call in a
// process uses 0. A failed clock reading is returned before the counter moves.
expected<std::string, std::string> avatar_upload_boundary() {
    auto time = media::epoch_nanoseconds_hex();
    if (!time) {
        return time;
    }
    return "QVAvatar" + *time + media::lower_hex(avatar_upload_counter.fetch_add(1));
}

AvatarFetchOutcome fetch_user_avatar(ApiClient& client, const ConversationKey& key,
                                     const std::optional<std::string>& cached_version) {
    // Other kinds of conversation are refused before any request is made.
    if (key.kind != kPersonConversation) {
        return std::string(kInvalidUserText);
    }
    auto segment = id_path_segment(key.channel_id, kInvalidUserText);
    if (!segment) {
        return std::move(segment.error());
    }
    return fetch_avatar(client, key, "users/" + *segment, false, cached_version);
}

AvatarFetchOutcome fetch_group_avatar(ApiClient& client, const ConversationKey& key,
                                      const std::optional<std::string>& cached_version) {
    auto segment = group_path_segment(key);
    if (!segment) {
        return std::move(segment.error());
    }
    return fetch_avatar(client, key, "groups/" + *segment, true, cached_version);
}

expected<void, std::string> upload_avatar_png(ApiClient& client, std::string_view api_path,
                                              std::span<const std::uint8_t> png) {
    auto boundary = avatar_upload_boundary();
    if (!boundary) {
        return unexpected(std::move(boundary.error()));
    }
    // The same boundary B appears in three forms that must agree: bare in the content type, "--B"
    // to open the part and "--B--" to close the body. The empty line ends the part's headers, and
    // the line break that starts the tail belongs to the delimiter, not to the PNG.
    const std::string head = "--" + *boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; "
                             "filename=\"avatar.png\"\r\nContent-Type: image/png\r\n\r\n";
    const std::string tail = "\r\n--" + *boundary + "--\r\n";
    std::vector<std::uint8_t> body;
    body.reserve(head.size() + png.size() + tail.size());
    body.insert(body.end(), head.begin(), head.end());
    body.insert(body.end(), png.begin(), png.end());
    body.insert(body.end(), tail.begin(), tail.end());
    auto uploaded = upload_multipart(client, api_path, "multipart/form-data; boundary=" + *boundary,
                                     std::move(body));
    if (!uploaded) {
        return unexpected(std::move(uploaded.error()));
    }
    return {};
}

expected<void, std::string> upload_avatar_image(ApiClient& client, std::string_view api_path,
                                                const std::filesystem::path& picture) {
    // The one extra byte tells a file of exactly the limit, which passes, from a longer one, which
    // the size check below refuses without the whole file being read.
    auto content = media::read_regular_file(picture, kPictureSizeLimit + 1);
    if (!content) {
        if (content.error().step == media::FileReadStep::NotRegular) {
            return unexpected(std::string(kChooseRegularPictureText));
        }
        return unexpected(std::move(content.error().text));
    }
    if (content->size() > kPictureSizeLimit) {
        return unexpected(std::string(kPictureTooLargeText));
    }
    media::ContentReader source(*content);
    // The format is judged from the bytes, as the file's name never reaches the reader. Checking
    // it first keeps other formats from being decoded.
    const QByteArray format = source.reader().format();
    if (format != "png" && format != "jpeg") {
        return unexpected(std::string(kPngOrJpegText));
    }
    auto image = decode_bounded(source.reader());
    if (!image) {
        return unexpected(avatar_decode_error_text(image.error()));
    }
    // A JPEG leaves here as PNG too, matching the file name and type that upload_avatar_png writes
    // into the body.
    auto png = png_bytes(centred_square(*image, kUploadedAvatarSide));
    if (!png) {
        return unexpected(std::move(png.error()));
    }
    return upload_avatar_png(client, api_path, *png);
}

expected<void, std::string> upload_own_avatar(ApiClient& client,
                                              const std::filesystem::path& picture) {
    auto path = user_avatar_path(client.uid());
    if (!path) {
        return unexpected(std::move(path.error()));
    }
    return upload_avatar_image(client, *path, picture);
}

expected<void, std::string> upload_group_avatar(ApiClient& client, const ConversationKey& group,
                                                const std::filesystem::path& picture) {
    auto segment = group_path_segment(group);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return upload_avatar_image(client, "groups/" + *segment + "/avatar", picture);
}

AvatarFetchOutcome upload_cropped_avatar(ApiClient& client, const ConversationKey& target,
                                         std::vector<std::uint8_t> png) {
    const std::vector<std::uint8_t> owned = std::move(png);
    // The length test must stay first: memcmp reads the full signature, and an empty or shorter
    // vector has to be refused before that.
    if (owned.size() < sizeof kPngSignature || owned.size() > kPictureSizeLimit ||
        std::memcmp(owned.data(), kPngSignature, sizeof kPngSignature) != 0) {
        return std::string(kCroppedAvatarText);
    }
    // Only the client's own id takes the user path. Every other target, another person included,
    // goes to group_path_segment, whose refusal ends the call before anything is sent.
    if (target.kind == kPersonConversation && target.channel_id == client.uid()) {
        auto path = user_avatar_path(target.channel_id);
        if (!path) {
            return std::move(path.error());
        }
        if (auto uploaded = upload_avatar_png(client, *path, owned); !uploaded) {
            return std::move(uploaded.error());
        }
        // Without a cached version the comparison is skipped, so the new picture is downloaded in
        // any case. An error from here on concerns the fetch; the upload has already succeeded.
        return fetch_user_avatar(client, target, std::nullopt);
    }
    auto segment = group_path_segment(target);
    if (!segment) {
        return std::move(segment.error());
    }
    if (auto uploaded = upload_avatar_png(client, "groups/" + *segment + "/avatar", owned);
        !uploaded) {
        return std::move(uploaded.error());
    }
    return fetch_group_avatar(client, target, std::nullopt);
}

// Accepts whatever format the reader can decode, unlike upload_avatar_image, and hands back the
// decoder's error text unmapped.
expected<std::vector<std::uint8_t>, std::string> encode_avatar_png(
    std::span<const std::uint8_t> bytes) {
    media::ContentReader source(bytes);
    auto image = decode_bounded(source.reader());
    if (!image) {
        return unexpected(std::move(image.error()));
    }
    return png_bytes(centred_square(*image, kCachedAvatarSide));
}

}  // namespace mirvok::core
