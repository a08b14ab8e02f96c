/*
 * Uploads one attachment and builds the message payload and preview text that describe it. The
 * entry points for files and clipboard images check their input and end in upload_attachment,
 * which classifies the content, has store_content put it on the server and passes the result to
 * build_payload. store_content asks for a presigned upload first and either finds the content
 * already stored, puts it straight into storage or sends it through the service as multipart. The
 * one state kept between calls is an atomic counter for upload tags.
 */
#include "mirvok-core/media/attachment_upload.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>

#include "mirvok-core/digest.hpp"
#include "mirvok-core/http/request_utils.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/media/file_read.hpp"
#include "mirvok-core/media/image_header.hpp"
#include "mirvok-core/media/thumbnail.hpp"
#include "mirvok-core/media/upload_tag.hpp"
#include "mirvok-core/media/video_facts.hpp"
#include "mirvok-core/payload/media.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/url.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

constexpr std::string_view kPreviewPrefix = "file/preview/";
// Durations are counted in ticks of 100 nanoseconds.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// One second short of a day; build_payload leaves out the length of a longer video.
constexpr std::int64_t kLongestVideoSeconds = 86'399;

// Atomic, so uploads running at the same time draw different values.
std::atomic<std::uint64_t> attachment_upload_counter{0};

enum class AttachmentKind : std::uint8_t { StillImage, AnimatedImage, Video, File };

// What classify found out. Width and height are filled in for the two image kinds only and stay 0
// for videos and files.
struct Classified {
    AttachmentKind kind = AttachmentKind::File;
    std::string content_type;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::string md5_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits per byte keep leading zeros, so 0x0a becomes "0a" and the 16 bytes of an MD5
        // digest become 32 characters.
        text += fmt::format("{:02x}", digest[i]);
    }
    return text;
}

// The comparison is case-sensitive, so the extension must already be lower-case, as
// send_file_attachment makes it. Unlisted extensions are sent as plain bytes.
std::string_view file_content_type(std::string_view extension) {
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"txt", "text/plain"},
        {"pdf", "application/pdf"},
        {"csv", "text/csv"},
        {"tsv", "text/tab-separated-values"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    for (const auto& [ext, type] : kTable) {
        if (ext == extension) {
            return type;
        }
    }
    return "application/octet-stream";
}

// The extension picks the kind and the content has to back it up. A picture extension without a
// readable image header is an error, because the payload needs the dimensions.
expected<Classified, std::string> classify(std::string_view extension,
                                           std::span<const std::uint8_t> content) {
    if (const auto mime = image_mime_for_extension(extension)) {
        const auto header = media::read_image_header(content);
        if (!header) {
            return unexpected(std::string(kImageSizeUnknownText));
        }
        return Classified{
            extension == "gif" ? AttachmentKind::AnimatedImage : AttachmentKind::StillImage,
            std::string(*mime), header->width, header->height};
    }
    // An MP4 file carries "ftyp" in bytes 4 to 7, and the size test keeps these reads inside the
    // content. An "mp4" without that mark is not refused: it goes out as an ordinary file of type
    // application/octet-stream.
    if (extension == "mp4" && content.size() >= 8 && content[4] == 'f' && content[5] == 't' &&
        content[6] == 'y' && content[7] == 'p') {
        return Classified{AttachmentKind::Video, "video/mp4"};
    }
    return Classified{AttachmentKind::File, std::string(file_content_type(extension))};
}

// "data" when it is an object, else the value itself.
const JsonValue& data_or_self(const JsonValue& value) {
    if (value.is_object()) {
        const auto found = value.find("data");
        if (found != value.end() && found->is_object()) {
            // The reference points into value, so the caller must keep value alive while using it.
            return *found;
        }
    }
    return value;
}

std::optional<std::string> top_level_msg(const JsonValue& value) {
    if (value.is_object()) {
        const auto found = value.find("msg");
        if (found != value.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return std::nullopt;
}

// Null stands for both a missing member and a value that is no object, which lets callers test
// once. The pointer is valid only as long as the object lives unchanged.
const JsonValue* member(const JsonValue& object, std::string_view name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

bool storage_url_allowed(const ApiClient& client, const Url& url) {
    if (!url.host || url.host->kind == UrlHostKind::Empty || url.host->text.empty() ||
        !url.username.empty() || !url.password.empty() || url.fragment) {
        return false;
    }
    if (url.scheme == "https") {
        return true;
    }
    // Plain http is accepted only when the storage and the API both run on this machine, as with a
    // local server.
    return url.scheme == "http" && is_loopback_host(url) && client.base_url() &&
           is_plain_http_loopback_url(*client.base_url());
}

// "+" and digits only, equal to the content's length.
bool content_length_matches(std::string_view value, std::size_t length) {
    if (!value.empty() && value.front() == '+') {
        value.remove_prefix(1);
    }
    if (value.empty() || has_non_digit(value)) {
        return false;
    }
    std::uint64_t number = 0;
    for (const char c : value) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before it can happen. For the largest 64-bit value,
        // 18446744073709551615, the last digit 5 still passes, while a 6 in its place makes the
        // limit 1844674407370955160, which the number so far exceeds, so it is refused.
        if (number > (UINT64_MAX - digit) / 10) {
            return false;
        }
        number = number * 10 + digit;
    }
    // The numbers are compared, not the texts, so "+12" and "012" both match 12 bytes.
    return number == length;
}

// Changes only A to Z and ignores the locale, so bytes of UTF-8 characters come through untouched.
std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// The direct PUT of the content to the storage URL of the presign reply.
expected<void, std::string> put_to_storage(const ApiClient& client, const JsonValue& upload,
                                           std::string content_type,
                                           std::span<const std::uint8_t> content) {
    const JsonValue* url_member = member(upload, "url");
    std::optional<Url> url;
    if (url_member && url_member->is_string()) {
        url = parse_url(url_member->get_ref<const std::string&>());
    }
    // Covers a missing member, a value that is no string, an unparsable URL and a URL that is not
    // allowed, all with the same text.
    if (!url || !storage_url_allowed(client, *url)) {
        return unexpected(std::string(kStorageUrlText));
    }
    const JsonValue* method = member(upload, "method");
    if (!method || !method->is_string() || method->get_ref<const std::string&>() != "PUT") {
        return unexpected(std::string(kStorageMethodText));
    }
    std::optional<std::string> cache_control;
    // Headers are optional. When the reply lists some, only Content-Length, Content-Type and
    // Cache-Control are accepted in any letter case, and another name ends the upload, since the
    // request would differ from what the reply asked for.
    if (const JsonValue* headers = member(upload, "headers"); headers && headers->is_object()) {
        for (const auto& [name, value] : headers->items()) {
            // A line break inside a value would end the header line early and start another one.
            if (!value.is_string() ||
                value.get_ref<const std::string&>().find_first_of("\r\n") != std::string::npos) {
                return unexpected(std::string(kStorageHeaderValueText));
            }
            const std::string& text = value.get_ref<const std::string&>();
            const std::string lowered = lower_ascii(name);
            if (lowered == "content-length") {
                // Only compared with the content and not passed on to the request headers built
                // here.
                if (!content_length_matches(text, content.size())) {
                    return unexpected(std::string(kStorageHeaderText));
                }
            } else if (lowered == "content-type") {
                // The type named in the reply replaces the one from classify; it is checked after
                // the loop together with the default.
                content_type = text;
            } else if (lowered == "cache-control") {
                auto checked = header_value_from_text(text);
                if (!checked) {
                    return unexpected(std::move(checked.error()));
                }
                cache_control = std::move(*checked);
            } else {
                return unexpected(std::string(kStorageHeaderText));
            }
        }
    }
    auto type_value = header_value_from_text(content_type);
    if (!type_value) {
        return unexpected(std::move(type_value.error()));
    }
    HttpHeaders request_headers = {{"Content-Type", std::move(*type_value)}};
    if (cache_control) {
        request_headers.emplace_back("Cache-Control", std::move(*cache_control));
    }
    // Sent outside the pinned client and with just the headers built above, so no API token is
    // added here.
    auto response = http_execute(false, HttpMethod::Put, *url, std::move(request_headers), content,
                                 kStoragePutTime, kStorageReplyLimit);
    if (!response) {
        return unexpected(std::string(kStorageConnectText));
    }
    // A redirect from the storage counts as a failure as well, since it lies outside 200 to 299.
    if (response->status < 200 || response->status > 299) {
        return unexpected(fmt::format("对象存储上传失败（HTTP {}）", response->status));
    }
    return {};
}

// Builds a multipart body with two parts, the content type as a form field and then the file, and
// posts it with upload_multipart. The tag serves twice, in the boundary and as the file's name in
// the storage path.
expected<JsonValue, std::string> upload_through_service(ApiClient& client,
                                                        const ConversationKey& key,
                                                        std::string_view extension,
                                                        std::string_view content_type,
                                                        std::span<const std::uint8_t> content) {
    auto tag = attachment_upload_tag();
    if (!tag) {
        return unexpected(std::move(tag.error()));
    }
    const std::string boundary = "QVAttachment" + *tag;
    // For kind 1, channel "c" and extension "png" this gives "/1/c/<tag>.png". The whole path is
    // then encoded, slashes included, because it travels as one query value.
    const std::string storage_path =
        fmt::format("/{}/{}/{}.{}", key.kind, key.channel_id, *tag, extension);
    const std::string path = "file/upload?type=chat&path=" + form_urlencode(storage_path);
    std::string head;
    head += "--" + boundary + "\r\n";
    head += "Content-Disposition: form-data; name=\"contenttype\"\r\n";
    head += "\r\n";
    head += std::string(content_type) + "\r\n";
    head += "--" + boundary + "\r\n";
    head += "Content-Disposition: form-data; name=\"file\"; filename=\"attachment." +
            std::string(extension) + "\"\r\n";
    head += "Content-Type: " + std::string(content_type) + "\r\n";
    // The empty line ends the part's headers; the next byte already belongs to the file.
    head += "\r\n";
    // The leading line break belongs to the closing boundary and not to the file, so the content
    // arrives unchanged.
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    std::vector<std::uint8_t> body;
    // Reserving the full size first avoids copying a large attachment again while the body grows.
    body.reserve(head.size() + content.size() + tail.size());
    body.insert(body.end(), head.begin(), head.end());
    body.insert(body.end(), content.begin(), content.end());
    body.insert(body.end(), tail.begin(), tail.end());
    return upload_multipart(client, path, "multipart/form-data; boundary=" + boundary,
                            std::move(body));
}

// The presign request and the upload it leads to; the upload's result JSON.
expected<JsonValue, std::string> store_content(ApiClient& client, const ConversationKey& key,
                                               std::string_view extension,
                                               const Classified& classified,
                                               std::span<const std::uint8_t> content) {
    JsonValue request = JsonValue::object();
    request["type"] = "chat";
    request["channel_type"] = key.kind;
    request["channel_id"] = key.channel_id;
    request["md5"] = md5_hex(content);
    request["ext"] = "." + std::string(extension);
    request["size"] = content.size();
    request["content_type"] = classified.content_type;
    auto response = client.request_json("file/presign", request, kJsonPost, kPresignTimeoutMs);
    if (!response) {
        return unexpected(std::move(response.error().message));
    }
    // A server without the presign route answers 404. This is tested before the reply is parsed,
    // because such an answer need not be JSON.
    if (response->status == 404) {
        return upload_through_service(client, key, extension, classified.content_type, content);
    }
    auto reply = parse_json_response(std::move(*response));
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const JsonValue& data = data_or_self(*reply);
    // Only a JSON true counts. The server then has this content already, nothing is sent, and the
    // presign reply itself serves as the result.
    if (const JsonValue* exists = member(data, "exists");
        exists && exists->is_boolean() && exists->get<bool>()) {
        return std::move(*reply);
    }
    if (const JsonValue* upload = member(data, "upload"); upload && upload->is_object()) {
        if (auto put = put_to_storage(client, *upload, classified.content_type, content); !put) {
            return unexpected(std::move(put.error()));
        }
        // The storage's own answer is not used: the path of the stored file is read from the
        // presign reply.
        return std::move(*reply);
    }
    // The member only signals that the service accepts the upload; its text is not used as an
    // address, and upload_through_service builds its own path.
    if (const JsonValue* fallback = member(data, "fallback_upload_url");
        fallback && fallback->is_string() && !fallback->get_ref<const std::string&>().empty()) {
        return upload_through_service(client, key, extension, classified.content_type, content);
    }
    return unexpected(top_level_msg(*reply).value_or(std::string(kPresignInvalidText)));
}

// Accepts a path only with the preview prefix, the same one normalize_attachment_path demands when
// an attachment is downloaded.
std::optional<std::string> preview_string(const JsonValue& object, std::string_view name) {
    const JsonValue* value = member(object, name);
    if (value && value->is_string() &&
        value->get_ref<const std::string&>().starts_with(kPreviewPrefix)) {
        return value->get<std::string>();
    }
    return std::nullopt;
}

void append_thumbnail(JsonValue& payload, const JsonValue& result,
                      std::span<const std::uint8_t> content, const Classified& classified) {
    // A thumbnail made from the content itself comes first. The server's is the second choice and
    // is taken only if it decodes as an image data URL; with neither, the payload goes without
    // one.
    if (auto made = media::make_inline_thumbnail(content, classified.width, classified.height)) {
        payload["thumbnail"] = std::move(*made);
        return;
    }
    const JsonValue* offered = member(result, "thumbnail");
    if (offered && offered->is_string() &&
        payload::decode_data_url_image(offered->get_ref<const std::string&>())) {
        payload["thumbnail"] = *offered;
    }
}

// Whole seconds, any fraction raised; a negative duration counts as none.
std::int64_t whole_seconds(std::int64_t ticks) {
    if (ticks <= 0) {
        return 0;
    }
    // Adding the remainder as 0 or 1 rounds up without the overflow that adding almost a second to
    // a huge tick count could cause. 25,000,000 ticks give 2 + 1 = 3 seconds, and 20,000,000 give
    // 2.
    return ticks / kTicksPerSecond + (ticks % kTicksPerSecond != 0 ? 1 : 0);
}

// Each kind fills in its own set of members and a preview text. path is moved into the payload
// once, in the case that runs, and content is needed again for the size, the thumbnail and the
// video facts.
UploadedAttachment build_payload(const Classified& classified, std::string_view display_name,
                                 std::string_view extension, std::string path,
                                 const JsonValue& result, std::span<const std::uint8_t> content) {
    JsonValue payload = JsonValue::object();
    std::string preview;
    switch (classified.kind) {
        case AttachmentKind::StillImage:
            payload["type"] = 2;
            payload["url"] = std::move(path);
            payload["width"] = classified.width;
            payload["height"] = classified.height;
            payload["full"] = true;
            payload["size"] = content.size();
            if (auto thumb = preview_string(result, "thumb_path")) {
                payload["thumb_url"] = std::move(*thumb);
            }
            append_thumbnail(payload, result, content, classified);
            preview = "[图片]";
            break;
        case AttachmentKind::AnimatedImage:
            payload["type"] = 3;
            payload["url"] = std::move(path);
            payload["width"] = classified.width;
            payload["height"] = classified.height;
            payload["size"] = content.size();
            append_thumbnail(payload, result, content, classified);
            preview = "[动图]";
            break;
        case AttachmentKind::Video: {
            payload["type"] = 5;
            payload["url"] = std::move(path);
            payload["size"] = content.size();
            preview = "[视频]";
            // The facts are an extra: a video that cannot be read is still sent, with its size and
            // the plain preview.
            if (const auto facts = media::read_video_facts(content)) {
                // Zero in either dimension leaves out both, so the payload never carries half a
                // size.
                if (facts->width != 0 && facts->height != 0) {
                    payload["width"] = facts->width;
                    payload["height"] = facts->height;
                }
                const std::int64_t seconds = whole_seconds(facts->duration);
                // A duration of 0 or beyond the limit is left out, and the preview then keeps its
                // plain text.
                if (seconds >= 1 && seconds <= kLongestVideoSeconds) {
                    payload["second"] = seconds;
                    // Has to come after "second" is set, as the preview is made from the payload.
                    // Before "::" the name payload means the namespace, not the local variable.
                    preview = payload::payload_preview_text(payload);
                }
            }
            break;
        }
        case AttachmentKind::File:
            payload["type"] = 8;
            payload["name"] = display_name;
            payload["size"] = content.size();
            payload["url"] = std::move(path);
            payload["extension"] = "." + std::string(extension);
            preview = "[文件] " + std::string(display_name);
            break;
    }
    return UploadedAttachment{std::move(preview), compact_json_text(payload)};
}

}  // namespace

expected<std::string, std::string> attachment_upload_tag() {
    auto time = media::epoch_nanoseconds_hex();
    if (!time) {
        return time;
    }
    // Two calls that read the same time still get different tags, because fetch_add hands each of
    // them its own count. The process id does the same for two running programs.
    const std::uint64_t count = attachment_upload_counter.fetch_add(1);
    return *time + media::lower_hex(static_cast<std::uint32_t>(::getpid())) +
           media::lower_hex(count);
}

expected<UploadedAttachment, std::string> upload_attachment(ApiClient& client,
                                                            const ConversationKey& key,
                                                            std::string_view display_name,
                                                            std::string_view extension,
                                                            std::vector<std::uint8_t> content) {
    // Checked before classification and before any request, so empty or oversized content costs no
    // network traffic.
    if (content.empty() || content.size() > kAttachmentSizeLimit) {
        return unexpected(std::string(kAttachmentSizeText));
    }
    auto classified = classify(extension, content);
    if (!classified) {
        return unexpected(std::move(classified.error()));
    }
    auto stored = store_content(client, key, extension, *classified, content);
    if (!stored) {
        return unexpected(std::move(stored.error()));
    }
    // result points into stored, which therefore has to outlive build_payload.
    const JsonValue& result = data_or_self(*stored);
    auto path = preview_string(result, "path");
    // Without a usable path there is nothing a message could refer to, so the upload counts as
    // failed even though the content may have been stored.
    if (!path) {
        return unexpected(top_level_msg(*stored).value_or(std::string(kUploadPathMissingText)));
    }
    return build_payload(*classified, display_name, extension, std::move(*path), result, content);
}

expected<UploadedAttachment, std::string> send_clipboard_image(ApiClient& client,
                                                               const ConversationKey& key,
                                                               std::string_view extension,
                                                               std::vector<std::uint8_t> bytes) {
    // Only extensions from the picture table pass, so classify yields an image or an error and the
    // display name below never reaches a payload.
    if (!image_mime_for_extension(extension)) {
        return unexpected(std::string(kClipboardFormatText));
    }
    return upload_attachment(client, key, kClipboardDisplayName, extension, std::move(bytes));
}

expected<UploadedAttachment, std::string> send_file_attachment(
    ApiClient& client, const ConversationKey& key, const std::filesystem::path& path,
    const std::optional<std::array<std::uint8_t, 32>>& expected_digest) {
    // The bound lies one byte above the limit, so content that fills it is longer than
    // upload_attachment accepts and is refused there with the size text.
    auto content = media::read_regular_file(path, kAttachmentSizeLimit + 1);
    if (!content) {
        switch (content.error().step) {
            case media::FileReadStep::Open:
                return unexpected(std::string(kAttachmentOpenPrefix) + content.error().text);
            case media::FileReadStep::NotRegular:
                return unexpected(std::string(kChooseRegularFileText));
            case media::FileReadStep::Metadata:
            case media::FileReadStep::Read:
                return unexpected(std::move(content.error().text));
        }
    }
    const std::string name = path.filename().native();
    // Sanitizing must leave the name unchanged, because the name goes into the JSON payload as
    // text and should still be the one the file has.
    if (name.empty() || name == "." || name == ".." || utf8::sanitize(name) != name) {
        return unexpected(std::string(kInvalidFileNameText));
    }
    if (auto checked = check_file_extension(path); !checked) {
        return unexpected(std::string(checked.error()));
    }
    // Lowered because the type tables are case-sensitive: "Report.PDF" gives "pdf", while the
    // payload keeps the name as the user wrote it.
    const std::string extension = lower_ascii(std::string_view(name).substr(name.rfind('.') + 1));
    const std::string_view bytes(reinterpret_cast<const char*>(content->data()), content->size());
    // The digest is taken from the bytes already in memory, which are the ones uploaded, so a
    // change to the file after this point has no effect. Without an expected digest the test is
    // skipped.
    if (expected_digest && sha256(bytes) != *expected_digest) {
        return unexpected(std::string(kFileChangedText));
    }
    return upload_attachment(client, key, name, extension, std::move(*content));
}

}  // namespace mirvok::core
