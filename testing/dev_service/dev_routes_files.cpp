// The development service's file area: attachments uploaded through the service (the presign
// answer names the service's own upload) and read back under "file/preview/" without
// credentials, as the program's media thread reads them; the seeded history's media (kept in
// the world when it is seeded); and the avatars accounts and group owners upload.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>

#include "net/unique_fd.hpp"
#include "testing/dev_service/dev_media.hpp"
#include "testing/dev_service/dev_service.hpp"
#include "testing/test_images.hpp"

namespace mirvok::dev {
namespace {

using testing::RestReply;

// Both ways of uploading store under this prefix, and preview_reply rebuilds the same path from
// the requested route, so the three must agree on it.
constexpr const char* kPreviewArea = "file/preview/chat";

// The content of the part named "file" of a multipart body, with its content type.
std::optional<DevWorld::File> multipart_file(const std::string& body,
                                             const std::string& content_type) {
    // Everything after the key up to the end of the header is taken as the boundary, so it is
    // expected last and without quotes.
    const std::string key = "boundary=";
    const auto at = content_type.find(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string boundary = "--" + content_type.substr(at + key.size());
    for (std::size_t from = body.find(boundary); from != std::string::npos;) {
        // `from` stands at the boundary's dashes, and the 2 skips the line end behind it. At the
        // closing boundary it skips the final dashes instead; no further boundary follows, so the
        // search ends with none.
        const std::size_t head = from + boundary.size() + 2;  // after the boundary's CRLF
        const std::size_t end_of_head = body.find("\r\n\r\n", head);
        // The line end before the next boundary belongs to the boundary, so searching for both
        // together keeps it out of the content.
        const std::size_t next = body.find("\r\n" + boundary, head);
        // A head that ends only after the next boundary belongs to a later part, so this part has
        // no proper head and the body is refused.
        if (end_of_head == std::string::npos || next == std::string::npos || end_of_head > next) {
            return std::nullopt;
        }
        const std::string headers = body.substr(head, end_of_head - head);
        if (headers.find("name=\"file\"") != std::string::npos) {
            // The content runs from behind the 4 bytes of the blank line to the next boundary. It
            // may be empty, which the upload route refuses itself.
            DevWorld::File file{"application/octet-stream",
                                body.substr(end_of_head + 4, next - end_of_head - 4)};
            const std::string type_key = "Content-Type: ";
            if (const auto type = headers.find(type_key); type != std::string::npos) {
                // With the key at 50 and the line end at 73, the value has 73 - 50 - 14 = 9
                // characters, as "image/png" does. On the last header line no line end is found;
                // the length is then huge and substr cuts it to what is left.
                file.content_type = headers.substr(
                    type + type_key.size(), headers.find("\r\n", type) - type - type_key.size());
            }
            return file;
        }
        // Skips the line end, so that `from` again stands at a boundary's dashes.
        from = next + 2;
    }
    return std::nullopt;
}

// A plain name: letters, digits, ".", "_" and "-", not starting with a dot.
bool plain_name(const std::string& name) {
    // Names checked here become parts of a stored path. "/" is not among the allowed characters
    // and a leading dot is refused, so neither "..", nor a name that adds a level, gets through.
    return !name.empty() && name.front() != '.' && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

RestReply file_reply(const DevWorld::File& file) {
    RestReply reply;
    reply.headers = {{"Content-Type", file.content_type}};
    reply.body = file.bytes;
    return reply;
}

// "type/subtype" of letters, digits and ".+-": safe as a header value.
bool media_type(const std::string& type) {
    const auto slash = type.find('/');
    const auto allowed = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
    };
    // Both halves must be non-empty. A second "/" fails as a character that is not allowed, and so
    // does the ";" of a parameter: "image/png" passes, "image/png; q=1" does not.
    return slash != std::string::npos && slash > 0 && slash + 1 < type.size() &&
           std::ranges::all_of(type.substr(0, slash), allowed) &&
           std::ranges::all_of(type.substr(slash + 1), allowed);
}

// An attachment kept under its path; a picture also under its preview's name, with the same
// bytes: the window tells formats from content, so the service needs no image encoder.
void keep_upload(DevWorld& world, const std::string& path, const DevWorld::File& file) {
    // A picture stored as "a.png" can also be read as "a.png_t640.jpg"; other files get the one
    // name.
    world.keep_file(path, file);
    if (file.content_type.starts_with("image/")) {
        world.keep_file(path + "_t640.jpg", file);
    }
}

// An uploaded avatar holds 8 bytes (its PNG signature) to 5 MiB.
constexpr std::size_t kMaxAvatarUploadBytes = 5'242'880;

std::string avatar_path(const std::string& collection, const std::string& id) {
    // Lies outside "file/preview", where preview_reply begins every path, so avatars are read
    // through avatar_reply only.
    return "avatar/" + collection + "/" + id;
}

}  // namespace

// The watch is set before the first look, so a removal between the two is not missed.
void wait_while_file_exists(const std::filesystem::path& path,
                            std::chrono::steady_clock::time_point until) {
    // Non-blocking is required by the draining loop below: read must fail once the queue is empty,
    // where a blocking one would hang. The directory is watched and not the file, so a rename away
    // is seen as well as a deletion. If the watch cannot be set, the function returns at once
    // without waiting.
    const qv::net::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!watch.valid() ||
        ::inotify_add_watch(watch.get(), path.parent_path().c_str(),
                            IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        return;
    }
    std::error_code ec;
    // An event may concern another file of the same directory, so the file itself is looked up
    // again after each wake.
    while (std::filesystem::exists(path, ec)) {
        // Rounded up, so 0.4 ms left becomes a poll of 1 ms; cut down to 0 it would end the wait
        // before `until`.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        pollfd ready{watch.get(), POLLIN, 0};
        // A signal that interrupts the poll leads to another look at the file, with the remaining
        // time worked out afresh; any other failure ends the wait.
        if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return;
        }
        std::array<char, 4096> events{};
        // All queued events are taken off, or the next poll would return at once for old ones.
        while (::read(watch.get(), events.data(), events.size()) > 0) {
        }
    }
}

// The first two parts are the route's own "file" and "preview", so reading starts at index 2. Each
// further part is checked before it is joined, and one bad part refuses the whole request.
RestReply DevService::preview_reply(const std::vector<std::string>& parts) const {
    std::string path = "file/preview";
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (!plain_name(parts[i])) {
            return error_reply(400, "附件地址无效");
        }
        path += "/" + parts[i];
    }
    // Just the two gallery voice files are held, and for at most a minute; after that the answer
    // goes out even if the hold file is still there.
    if (!voice_hold_.empty() && (path == kGalleryVoiceWav || path == kGalleryVoiceAmr)) {
        // Only this connection's thread waits; the other routes go on answering.
        wait_while_file_exists(voice_hold_,
                               std::chrono::steady_clock::now() + std::chrono::minutes(1));
    }
    const auto file = world_.file(path);
    return file ? file_reply(*file) : error_reply(404, "文件不存在");
}

// Takes the second step of a presigned upload: answer_files left the target path in
// `storage_uploads_` under a short name, and the PUT to "/upload/" with that name brings the
// bytes. Downloads are tried first, and whatever fits neither is a 404.
RestReply DevService::storage_reply(const testing::RecordedRequest& request) {
    if (auto download = storage_download(request)) {
        return std::move(*download);
    }
    const std::string prefix = "/upload/";
    if (request.method != "PUT" || !request.target.starts_with(prefix)) {
        return error_reply(404, "接口不存在");
    }
    std::string path;
    {
        // The lock covers only the lookup and the removal. Held through the wait below, it would
        // block every presign for up to a minute.
        const std::lock_guard lock(uploads_mutex_);
        const auto found = storage_uploads_.find(request.target.substr(prefix.size()));
        if (found == storage_uploads_.end()) {
            return error_reply(404, "上传地址无效");
        }
        path = std::move(found->second);
        // A name works once, and it is used up before the body is looked at: after an empty PUT
        // the client needs a new presign.
        storage_uploads_.erase(found);
    }
    if (request.body.empty()) {
        return error_reply(400, "上传内容为空");
    }
    if (!upload_hold_.empty()) {
        // Only this connection's thread waits; the other routes go on answering.
        wait_while_file_exists(upload_hold_,
                               std::chrono::steady_clock::now() + std::chrono::minutes(1));
    }
    const std::string type = header(request, "content-type");
    // The type is sent back later as a header, so one that is not a plain media type is replaced
    // by the generic one.
    keep_upload(world_, path,
                DevWorld::File{media_type(type) ? type : "application/octet-stream", request.body});
    RestReply reply;
    reply.status = 200;
    return reply;
}

// An avatar nobody raised has version 1. This takes `avatar_mutex_`, so it must not be called with
// that mutex held; avatar_reply calls it before locking for itself.
std::uint64_t DevService::generated_version(const std::string& collection,
                                            const std::string& id) const {
    const std::lock_guard lock(avatar_mutex_);
    const auto raised = raised_versions_.find(collection + "/" + id);
    return raised == raised_versions_.end() ? 1 : raised->second;
}

RestReply DevService::avatar_reply(const std::string& collection, const std::string& id) const {
    if (const auto uploaded = world_.file(avatar_path(collection, id))) {
        return file_reply(*uploaded);
    }
    // Until one is uploaded, every account and group shows a plain square of a colour of its own,
    // and of another one for each version an announcement raised.
    constexpr std::uint32_t kSide = 64;
    // Read before the flag below is set. The other way round, the announcer could raise the
    // version in between, and this first answer would already show the new colour.
    const std::uint64_t version = generated_version(collection, id);
    // Serving the announced account's generated picture is one of the two things the announcer
    // waits for; the other is a connection in `untold_connections_`.
    if (collection == "users" && id == announce_uid_) {
        const std::lock_guard lock(avatar_mutex_);
        announced_served_ = true;
        avatar_wake_.notify_all();
    }
    // Version 1 hashes the id alone and version 2 hashes "u1#2" for u1, so each version has a
    // stable colour that needs no storing.
    const std::string digest = sha256_hex(version == 1 ? id : id + "#" + std::to_string(version));
    testing::ImageBytes rgb;
    for (std::uint32_t i = 0; i < kSide * kSide; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            // The first three pairs of hex digits give red, green and blue. Halving and adding 96
            // keeps each between 96 and 223: "00" gives 96, "ff" gives 96 + 127 = 223.
            const auto shade =
                static_cast<std::uint8_t>(std::stoul(digest.substr(2 * c, 2), nullptr, 16));
            rgb.push_back(static_cast<std::uint8_t>(96 + shade / 2));
        }
    }
    const testing::ImageBytes png = testing::png_rgb(kSide, kSide, rgb);
    return file_reply(DevWorld::File{"image/png", std::string(png.begin(), png.end())});
}

// An uploaded avatar's version comes from its bytes, so it changes when the picture does and stays
// when the same picture is uploaded again. A generated one has its number as text, "1" until it is
// raised.
std::string DevService::avatar_version(const std::string& collection, const std::string& id) const {
    const auto uploaded = world_.file(avatar_path(collection, id));
    return uploaded ? sha256_hex(uploaded->bytes).substr(0, 12)
                    : std::to_string(generated_version(collection, id));
}

void DevService::signed_in(std::size_t index, const std::string& uid) {
    // Without an account to announce there is nothing to queue, and that account's own connections
    // are not told of its change.
    if (announce_uid_.empty() || uid == announce_uid_) {
        return;
    }
    // The connection may sign in before or after the avatar is first served; it waits in the list
    // until both conditions hold.
    const std::lock_guard lock(avatar_mutex_);
    untold_connections_.emplace_back(index, uid);
    avatar_wake_.notify_all();
}

// Runs as a loop on a thread of its own until stopped, woken by signed_in and avatar_reply. It
// shares the version map, the flag and the list of connections with them under `avatar_mutex_`.
void DevService::announce_avatar_changes(const std::stop_token& stop) {
    // The command's message ids stay clear of the world's own.
    std::uint64_t message_id = 9'000'000'000'000;
    std::unique_lock lock(avatar_mutex_);
    // After a stop the wait still answers the condition, so connections already listed get one
    // last round; with the list empty the loop then ends.
    while (avatar_wake_.wait(
        lock, stop, [this] { return announced_served_ && !untold_connections_.empty(); })) {
        // Emptying the list in the same step means each sign-in is told once, and one arriving
        // during the pushes waits for the next round.
        const auto untold = std::exchange(untold_connections_, {});
        std::uint64_t& raised = raised_versions_["users/" + announce_uid_];
        // A new map entry starts at 0 and is lifted to 2, one above the unraised version. Later
        // rounds leave it at 2, so everybody is told the same number.
        raised = std::max<std::uint64_t>(raised, 2);
        const std::uint64_t version = raised;
        // The pushes run unlocked so that avatar requests and sign-ins go on meanwhile; `version`
        // is a copy because `raised` refers to shared state.
        lock.unlock();
        // Served, the announced account exists: the avatar route answers for accounts only. A
        // connection that has closed since it signed in is not told.
        for (const auto& [index, uid] : untold) {
            if (realtime_->closed(index)) {
                continue;
            }
            qv::testing::OutgoingMessage command;
            command.from_uid = announce_uid_;
            command.channel_id = uid;
            command.channel_type = 1;
            command.message_id = ++message_id;
            command.message_seq = 0;
            command.not_persisted = true;
            command.payload = Json{
                {"cmd", "userAvatarUpdate"},
                {"param", Json{{"uid", announce_uid_}, {"avatar_version", version}}},
                {"type", 99}}.dump();
            realtime_->push_message(index, command);
            if (log_) {
                std::fprintf(stderr, "AVATAR %s v%llu announced to %s\n", announce_uid_.c_str(),
                             static_cast<unsigned long long>(version), uid.c_str());
            }
        }
        // The wait and its condition need the mutex held again.
        lock.lock();
    }
}

// None means that the route is not one of this group, so the caller can go on looking; a refusal
// is an answer of its own.
std::optional<RestReply> DevService::answer_files(const std::string& uid, const Route& at,
                                                  const std::string& query,
                                                  const testing::RecordedRequest& request,
                                                  const Json& body) {
    const auto& parts = at.parts;
    if (at.is("POST", {"file", "presign"})) {
        const auto kind = chat_kind(number(body, "channel_type"));
        // An unknown kind and a conversation the account is not in get the same answer.
        if (!kind || !world_.in_conversation(uid, text(body, "channel_id"), *kind)) {
            return error_reply(404, "会话不存在");
        }
        const std::string channel = text(body, "channel_id");
        const std::string md5 = text(body, "md5");
        const std::string ext = text(body, "ext");
        // All three texts become part of the stored path. An extension is optional but must bring
        // its dot: ".png" passes, while "png", "." and "..x" are refused. `md5` is checked as a
        // name only and not compared with the content.
        if (!plain_name(channel) || !plain_name(md5) ||
            (!ext.empty() && (ext.front() != '.' || !plain_name(ext.substr(1))))) {
            return error_reply(400, "上传路径无效");
        }
        const std::string path = std::string(kPreviewArea) + "/" + std::to_string(*kind) + "/" +
                                 channel + "/" + md5 + ext;
        std::string name;
        {
            // The storage side looks these names up from other threads, so the counter and the map
            // change together under the lock.
            const std::lock_guard lock(uploads_mutex_);
            name = "u" + std::to_string(++next_upload_);
            storage_uploads_[name] = path;
        }
        Json headers = Json::object();
        // The client is told to send a Content-Type only if it named a well-formed one; otherwise
        // `headers` stays an empty object.
        if (const std::string type = text(body, "content_type"); media_type(type)) {
            headers["Content-Type"] = type;
        }
        return json_reply(200, Json{{"upload", Json{{"url", storage_origin_ + "/upload/" + name},
                                                    {"method", "PUT"},
                                                    {"headers", headers}}},
                                    {"path", path}});
    }
    const std::string content_type = header(request, "content-type");
    if (at.is("POST", {"file", "upload"})) {
        // The path has to read "/kind/channel/name", which splits into four parts with an empty
        // first one. A missing path splits into a single part and is refused below.
        const std::vector<std::string> place = split(query_text(query, "path").value_or(""));
        const auto kind = place.size() == 4 && place[0].empty()
                              ? chat_kind(parse_number(place[1]).value_or(0))
                              : std::nullopt;
        if (!kind || !plain_name(place[2]) || !plain_name(place[3])) {
            return error_reply(400, "上传路径无效");
        }
        if (!world_.in_conversation(uid, place[2], *kind)) {
            return error_reply(404, "会话不存在");
        }
        const auto file = multipart_file(request.body, content_type);
        if (!file || file->bytes.empty()) {
            return error_reply(400, "上传内容为空");
        }
        const std::string path =
            std::string(kPreviewArea) + "/" + place[1] + "/" + place[2] + "/" + place[3];
        keep_upload(world_, path, *file);
        return json_reply(200, Json{{"path", path}});
    }
    if (at.is("POST", {"users", "*", "avatar"}) || at.is("POST", {"groups", "*", "avatar"})) {
        const bool own = parts[0] == "users";
        const auto group = own ? std::nullopt : world_.group(uid, parts[1]);
        // For a group the account must be its owner; a group record without a role reads as a
        // plain member's, so it is refused.
        const bool allowed =
            own ? parts[1] == uid : group && group->value("role", kMemberRole) == kOwnerRole;
        if (!allowed) {
            return error_reply(403, own ? "只能修改自己的头像" : "仅群主可以修改群头像");
        }
        const auto file = multipart_file(request.body, content_type);
        constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
        // The declared type and the first 8 bytes must both say PNG. The picture is not decoded,
        // so the bytes after the signature go unchecked.
        if (!file || file->content_type != "image/png" || !file->bytes.starts_with(kPngSignature)) {
            return error_reply(400, "头像须为 PNG 图片");
        }
        if (file->bytes.size() > kMaxAvatarUploadBytes) {
            return error_reply(413, "头像图片过大");
        }
        // From here on avatar_reply and avatar_version find this file first and no longer use the
        // generated square.
        world_.keep_file(avatar_path(parts[0], parts[1]), *file);
        return json_reply(200, Json::object());
    }
    return std::nullopt;
}

}  // namespace mirvok::dev
