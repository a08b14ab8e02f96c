// Avatar uploads through the worker handle of a restored worker: the uploaded bytes, the read-back,
// the account's cache file afterwards and the one avatar event of each request.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <string>
#include <vector>

#include "../media_test_images.hpp"
#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/http/execute.hpp"
#include "mirvok-core/http/transfers.hpp"
#include "mirvok-core/media/avatar.hpp"
#include "worker_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using K = WorkerEventKind;
using media_test::solid_image;

// The signed-in account as a conversation. Requests for it are expected under users/u1, while
// kGroup leads to groups/g1.
const ConversationKey kOwn{"u1", kPersonConversation};
// The hex escape stops at P, which is no hex digit, and the signature has no zero byte, so a
// string built from the literal keeps all of it.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// Copies by range, so zero bytes inside a picture survive where a C string would be cut short.
std::string text_of(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Bytes that Qt can't decode leave a null image, whose size is 0x0. A broken picture therefore
// shows up as a wrong size instead of stopping the test.
QSize picture_size(std::string_view bytes) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                       static_cast<int>(bytes.size()));
    return image.size();
}

// The PNG inside a multipart upload body.
std::string uploaded_png(const std::string& body) {
    // The part is found by its content, not by parsing part headers. The end is searched from the
    // back because picture data may itself contain the bytes that open a boundary; this relies on
    // the picture being the last part.
    const auto start = body.find(kPngSignature);
    const auto end = body.rfind("\r\n--");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return {};
    }
    return body.substr(start, end - start);
}

// An avatar event as one line: "updated <key> <version> <w>x<h>", "updated <key> without image",
// "missing <key>: <text>" or "missing <key> without text".
std::string describe(const WorkerEvent& event) {
    // An empty result means the event is of no interest here, and next_answer() depends on that to
    // skip it.
    if (const auto* updated = as<WorkerEvent::AvatarUpdated>(event)) {
        if (!updated->avatar) {
            return "updated " + updated->subject.channel_id + " without image";
        }
        // The picture is decoded again for its size, so the line also proves that the event's
        // bytes can be read as an image.
        const QSize size = picture_size(text_of(updated->avatar->png));
        return "updated " + updated->subject.channel_id + " " + updated->avatar->version + " " +
               std::to_string(size.width()) + "x" + std::to_string(size.height());
    }
    if (const auto* missing = as<WorkerEvent::AvatarMissing>(event)) {
        return "missing " + missing->subject.channel_id +
               (missing->text ? ": " + *missing->text : " without text");
    }
    // Expiry counts as an answer, so that a rejected upload ends next_answer() with a text of its
    // own.
    if (event.kind() == K::SessionExpired) {
        return "expired";
    }
    return {};
}

// Fixture that plays the service's side of an avatar upload and reads the results back. A test
// scripts the replies, submits a request and compares next_answer() with one line of text; the
// upload bodies and the cache file are then checked separately.
class AvatarRequestsEndToEnd : public WorkerEndToEnd {
  protected:
    // The next avatar event (or expiry), described.
    std::string next_answer() {
        // The wait stops at the matching event, which is then the newest in seen_. If none comes,
        // the word "nothing" makes the comparison fail with a readable text.
        if (!wait_for([](const WorkerEvent& event) { return !describe(event).empty(); })) {
            return "nothing";
        }
        return describe(*seen_.back());
    }
    // The temporary stream is destroyed at the end of its statement, so the file is written and
    // closed before its path is handed to a request. Binary mode keeps the bytes as they are.
    std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = data_dir().parent_path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Reads the account's cache through a handle of its own instead of asking the worker. An empty
    // result means no stored avatar; a load error also fails the test.
    std::optional<AvatarImage> cached_avatar(const ConversationKey& key) {
        cache::CacheDb cache = open(line(), "u1");
        auto loaded = cache::load_avatar(cache, key);
        EXPECT_TRUE(loaded) << loaded.error().text();
        return loaded ? *loaded : std::nullopt;
    }
    // The service's read-back: the profile with a version, and the picture.
    void serve_avatar(const std::string& collection, const std::string& id,
                      const std::string& version, const std::vector<std::uint8_t>& picture) {
        // The worker reads the profile first to learn the version, then fetches the picture, so
        // both replies have to be in place before the upload.
        answer("GET", collection + "/" + id, 200,
               R"({"name":"安安","avatar_version":")" + version + R"("})");
        answer("GET", collection + "/" + id + "/avatar", 200, text_of(picture));
    }
};

TEST_F(AvatarRequestsEndToEnd, ACroppedOwnAvatarIsUploadedReadBackAndCached) {
    restore();
    answer("POST", "users/u1/avatar", 200, "{}");
    // The read-back differs on purpose from the 64x64 upload. The event below must then come from
    // what the service returned: 300x200 ends up as 192x192, while the smaller squares in the next
    // test keep their size.
    serve_avatar("users", "u1", "v9", solid_image(300, 200, "png"));
    const auto cropped = solid_image(64, 64, "png");
    // The restore may already have read the profile, so only the growth by one is checked later.
    const std::size_t profile_reads = requests_to("GET", "users/u1").size();
    ASSERT_TRUE(submit_new<WorkerRequest::UploadCroppedAvatar>(kOwn, cropped));
    EXPECT_EQ(next_answer(), "updated u1 v9 192x192");

    const auto uploads = requests_to("POST", "users/u1/avatar");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(header(uploads[0], "token"), "pcs_t1");
    EXPECT_TRUE(header(uploads[0], "Content-Type")->starts_with("multipart/form-data; boundary="));
    // A cropped avatar goes up byte for byte, without being encoded again.
    EXPECT_EQ(uploaded_png(uploads[0].body), text_of(cropped));
    EXPECT_EQ(requests_to("GET", "users/u1").size(), profile_reads + 1);
    const auto downloads = requests_to("GET", "users/u1/avatar");
    ASSERT_EQ(downloads.size(), 1u);
    // The version from the profile, v9, travels in the picture's query.
    EXPECT_TRUE(downloads[0].target.ends_with("/users/u1/avatar?v=v9")) << downloads[0].target;

    // The account's cache file holds what the event showed.
    const auto* updated = as<WorkerEvent::AvatarUpdated>(*seen_.back());
    ASSERT_TRUE(updated && updated->avatar);
    EXPECT_TRUE(text_of(updated->avatar->png).starts_with(kPngSignature));
    EXPECT_EQ(cached_avatar(kOwn), updated->avatar);
}

TEST_F(AvatarRequestsEndToEnd, PictureFilesGoUpAsSquarePngsForTheGroupAndOneself) {
    restore();
    // Small enough that no scaling runs on Qt's thread pool, which the race detector cannot see.
    const std::string wide = write_file("wide.jpg", solid_image(360, 240, "jpeg"));
    answer("POST", "groups/g1/avatar", 200, "{}");
    serve_avatar("groups", "g1", "g5", solid_image(100, 100, "png"));
    ASSERT_TRUE(submit_new<WorkerRequest::SetGroupAvatar>(kGroup, wide));
    EXPECT_EQ(next_answer(), "updated g1 g5 100x100");
    auto uploads = requests_to("POST", "groups/g1/avatar");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(header(uploads[0], "token"), "pcs_t1");
    EXPECT_NE(uploads[0].body.find(R"(filename="avatar.png")"), std::string::npos);
    // The shorter side sets the square: 360x240 becomes 240x240, and below 40x30 becomes 30x30.
    EXPECT_EQ(picture_size(uploaded_png(uploads[0].body)), QSize(240, 240));
    EXPECT_EQ(cached_avatar(kGroup)->version, "g5");

    const std::string small = write_file("small.png", solid_image(40, 30, "png"));
    answer("POST", "users/u1/avatar", 200, "{}");
    serve_avatar("users", "u1", "v2", solid_image(50, 50, "png"));
    ASSERT_TRUE(submit_new<WorkerRequest::SetOwnAvatar>(small));
    EXPECT_EQ(next_answer(), "updated u1 v2 50x50");
    uploads = requests_to("POST", "users/u1/avatar");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(picture_size(uploaded_png(uploads[0].body)), QSize(30, 30));
    EXPECT_EQ(cached_avatar(kOwn)->version, "v2");
}

TEST_F(AvatarRequestsEndToEnd, FailuresAnswerAvatarMissingAndAFailedUploadReadsNothingBack) {
    restore();
    const std::string notes = write_file("notes.txt", {'h', 'i', '\n'});
    const std::string picture = write_file("p.png", solid_image(20, 20, "png"));
    RestReply dropped = reply(200, std::string(64, ' '));
    dropped.drop_after = 0;
    // The script runs just before its own request, because several cases change the replies for
    // the same group. The request is built by a function since submit() takes over the pointer.
    struct Case {
        const char* name;
        std::function<void()> script;
        std::function<RequestPtr()> request;
        std::string answer;
        std::string refused_path;  // no read-back went here
    };
    // The cases fail at different stages: on the local file, at the upload, at the profile, at the
    // picture, and on the cropped bytes. refused_path names the read that must not happen after
    // that stage.
    const Case cases[] = {
        {"not a picture", [] {},
         [&] { return std::make_unique<WorkerRequest::SetOwnAvatar>(notes); },
         "missing u1: " + std::string(kPngOrJpegText), "users/u1"},
        {"upload refused",
         [&] { answer("POST", "groups/g1/avatar", 403, R"({"msg":"无权修改群头像"})"); },
         [&] { return std::make_unique<WorkerRequest::SetGroupAvatar>(kGroup, picture); },
         "missing g1: 无权修改群头像", "groups/g1"},
        {"read-back dropped",
         [&] {
             // The upload itself succeeds here, yet the answer is still "missing", because no
             // version could be read back. The picture must then not be requested.
             answer("POST", "groups/g1/avatar", 200, "{}");
             service_.script(RestOrigin::Api, "GET", std::string(kApiPath) + "groups/g1", dropped);
         },
         [&] { return std::make_unique<WorkerRequest::SetGroupAvatar>(kGroup, picture); },
         "missing g1: " + std::string(kHttpConnectionText), "groups/g1/avatar"},
        {"read-back not a picture",
         [&] {
             answer("POST", "groups/g1/avatar", 200, "{}");
             // A valid version leads the worker on to the picture, whose bytes are no image. That
             // end carries no text, and no path is refused since both reads are expected.
             answer("GET", "groups/g1", 200, R"({"avatar_version":"g6"})");
             answer("GET", "groups/g1/avatar", 200, "not a picture");
         },
         [&] {
             return std::make_unique<WorkerRequest::UploadCroppedAvatar>(kGroup,
                                                                         solid_image(8, 8, "png"));
         },
         "missing g1 without text", ""},
        {"cropped bytes not a PNG", [] {},
         [] {
             // JPEG is accepted as a picture file, as wide.jpg shows above, but an already cropped
             // avatar has to be PNG.
             return std::make_unique<WorkerRequest::UploadCroppedAvatar>(kOwn,
                                                                         solid_image(8, 8, "jpeg"));
         },
         "missing u1: " + std::string(kCroppedAvatarText), "users/u1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        // Compared as a difference, because the restore and earlier cases may have read the same
        // path.
        const std::size_t refused_before =
            c.refused_path.empty() ? 0 : requests_to("GET", c.refused_path).size();
        ASSERT_TRUE(submit(c.request()));
        EXPECT_EQ(next_answer(), c.answer);
        if (!c.refused_path.empty()) {
            EXPECT_EQ(requests_to("GET", c.refused_path).size(), refused_before);
        }
    }
    // Nothing was cached for the failed uploads; the own avatar was never uploaded.
    EXPECT_EQ(cached_avatar(kGroup), std::nullopt);
    EXPECT_EQ(requests_to("POST", "users/u1/avatar").size(), 0u);
}

TEST_F(AvatarRequestsEndToEnd, AnUnauthorisedUploadExpiresTheSessionWithoutAnAvatarEvent) {
    restore();
    answer("POST", "users/u1/avatar", 401, R"({"msg":"expired"})");
    ASSERT_TRUE(submit_new<WorkerRequest::UploadCroppedAvatar>(kOwn, solid_image(8, 8, "png")));
    EXPECT_EQ(next_answer(), "expired");
    events_within(300ms);
    // The newest event is still the expiry, so nothing at all followed it within the 300ms, not
    // even an event of another kind.
    EXPECT_EQ(describe(*seen_.back()), "expired");
    // Expiry also removes the saved sign-in record.
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    EXPECT_TRUE(requests_to("GET", "users/u1/avatar").empty());
}

TEST_F(AvatarRequestsEndToEnd, BeforeSignInTheOwnAvatarIsDroppedAndTheOthersAskToSignIn) {
    start_worker(real_bodies());  // no saved record
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    // This request gets no answer, unlike the two after it, which name their subject in an avatar
    // event.
    ASSERT_TRUE(submit_new<WorkerRequest::SetOwnAvatar>("/tmp/none.png"));
    ASSERT_TRUE(submit_new<WorkerRequest::SetGroupAvatar>(kGroup, "/tmp/none.png"));
    ASSERT_TRUE(submit_new<WorkerRequest::UploadCroppedAvatar>(kOwn, solid_image(8, 8, "png")));
    std::vector<std::string> answers;
    // Silence can't be waited for, so everything within one second is collected and the list must
    // hold exactly the two expected answers.
    for (const WorkerEvent* event : events_within(1s)) {
        if (auto line = describe(*event); !line.empty()) {
            answers.push_back(line);
        }
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"missing g1: 请先登录", "missing u1: 请先登录"}));
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
